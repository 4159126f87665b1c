/*
 * Hands one GET or POST request to a plug-in library's entry point and collects what it left.
 * RunCall builds a CallFrame on its stack. The frame turns the server's record tables and the
 * request into contract views that borrow the caller's strings, and copies the signed-in user's
 * record into a fixed buffer. It also points the answer stream and the SendText callback at
 * strings of the PluginCallResult being built. After the call both buffers are NUL-terminated and
 * read back: the record only when it carries a user field, the document path only for QH_SEND_DOC.
 */
#include "server/plugins/plugin_call.h"

#include <cstring>
#include <vector>

namespace qh {

namespace {

// A view of the bytes of s with its length; it stays valid only while s lives and is not changed.
qh_text Text(const std::string& s) { return {s.c_str(), s.size()}; }

// The contract's write callback, with context being the std::string to append to. Null data with a
// non-zero length is refused with 1; a zero length is accepted, even with null data.
int AppendTo(void* context, const char* data, size_t length) {
  if (length && !data) return 1;
  static_cast<std::string*>(context)->append(data, length);
  return 0;
}

// A record table as the contract lends it: views of the lines, valid while
// the table is not changed (it cannot be during the call).
std::vector<qh_text> TableView(const RecordTable& table) {
  std::vector<qh_text> view;
  view.reserve(table.size());
  for (const std::string& line : table) view.push_back(Text(line));
  return view;
}

// Everything one call needs, kept alive for its duration.
class CallFrame {
 public:
  // The four views are built in the initializer list, before the body stores their data pointers
  // in block_; none of the vectors may be resized afterwards, or block_ would point at freed
  // storage.
  CallFrame(const PluginTables& tables, const PluginRequestData& request, PluginCallResult& result)
      : language_(TableView(tables.language)),
        style_(TableView(tables.style_sheet)),
        users_(TableView(tables.users)),
        folders_(TableView(tables.virtual_folders)) {
    block_ = {{language_.data(), language_.size()},
              {style_.data(), style_.size()},
              {users_.data(), users_.size()},
              {folders_.data(), folders_.size()}};
    // tables() hands out the address of this pointer, so the plug-in receives a pointer to a
    // pointer to block_.
    block_address_ = &block_;
    stream_ = {&result.stream, &AppendTo};
    FillRequest(request, result);
    // Strict less-than leaves room for the NUL. A record of QH_PLUGIN_BUFFER_SIZE - 1 bytes fills
    // the buffer exactly. One of QH_PLUGIN_BUFFER_SIZE bytes is not copied, and the plug-in then
    // sees the zeroed buffer as an empty record.
    passed_record_ = request.user_record.size() < QH_PLUGIN_BUFFER_SIZE;
    if (passed_record_)
      std::memcpy(user_record_, request.user_record.c_str(), request.user_record.size() + 1);
  }

  const qh_table_block* const* tables() const { return &block_address_; }
  qh_answer_stream* stream() { return &stream_; }
  char* user_record() { return user_record_; }
  char* document_path() { return document_path_; }
  const qh_plugin_request* request() const { return &view_; }

  // The record the plug-in left, when it may go back into the user table.
  std::optional<std::string> RecordBack() const {
    if (!passed_record_) return std::nullopt;
    // strnlen stops before the last byte, which RunCall has set to NUL, so an unterminated buffer
    // still gives at most QH_PLUGIN_BUFFER_SIZE - 1 bytes.
    std::string record(user_record_, ::strnlen(user_record_, QH_PLUGIN_BUFFER_SIZE - 1));
    if (GetField(record, "user").empty()) return std::nullopt;
    return record;
  }

  std::string DocumentPath() const {
    return std::string(document_path_, ::strnlen(document_path_, QH_PLUGIN_BUFFER_SIZE - 1));
  }

 private:
  void FillRequest(const PluginRequestData& r, PluginCallResult& result) {
    view_.contract_version = QH_PLUGIN_CONTRACT_VERSION;
    view_.method = Text(r.method);
    view_.peer_address = Text(r.peer_address);
    view_.referer = Text(r.referer);
    view_.version = Text(r.version);
    view_.path = Text(r.path);
    view_.params = Text(r.params);
    view_.document = Text(r.document);
    view_.user_name = Text(r.user_name);
    view_.password = Text(r.password);
    view_.program_folder = Text(r.program_folder);
    view_.mobile = r.mobile ? 1 : 0;
    view_.posted = Text(r.posted);
    // SendText output goes to its own string, which the host sends ahead of the answer stream.
    view_.send_context = &result.sent_text;
    view_.send_text = &AppendTo;
  }

  std::vector<qh_text> language_, style_, users_, folders_;
  qh_table_block block_{};
  const qh_table_block* block_address_ = nullptr;
  qh_answer_stream stream_{};
  qh_plugin_request view_{};
  bool passed_record_ = false;
  char user_record_[QH_PLUGIN_BUFFER_SIZE] = {};
  char document_path_[QH_PLUGIN_BUFFER_SIZE] = {};
};

// The buffers are NUL-terminated by us whatever the plug-in wrote into them.
void Terminate(char* buffer) { buffer[QH_PLUGIN_BUFFER_SIZE - 1] = '\0'; }

// Runs one entry point on a fresh frame. A plug-in that reports failure or
// throws (no C++ exception may cross the contract, but one that does is still
// caught here) gets the not-found status, and its user record is not taken back.
template <typename Call>
PluginCallResult RunCall(const PluginTables& tables, const PluginRequestData& request,
                         qh_answer_status initial, Call call) {
  PluginCallResult result;
  result.status = initial;
  result.called = true;
  CallFrame frame(tables, request, result);
  // Failure by default, so a call that throws counts as failed.
  int rc = QH_PLUGIN_FAILED;
  try {
    rc = call(frame, result.status);
  } catch (...) {
    rc = QH_PLUGIN_FAILED;
  }
  // Termination comes before any read of the buffers, since RecordBack and DocumentPath rely on
  // the last byte being NUL.
  Terminate(frame.user_record());
  Terminate(frame.document_path());
  // A failed call yields QH_NOT_FOUND whatever status the plug-in set, and neither its record nor
  // its document path is taken.
  if (rc != QH_PLUGIN_OK) {
    result.failed = true;
    result.status = QH_NOT_FOUND;
    return result;
  }
  result.user_record = frame.RecordBack();
  if (result.status == QH_SEND_DOC) result.document_path = frame.DocumentPath();
  return result;
}

}  // namespace

PluginCallResult CallPluginGet(const PluginLibrary& library, const PluginTables& tables,
                               const PluginRequestData& request) {
  // The pointer stays valid while library lives; the lambdas capture it by reference and run
  // inside RunCall, before this function returns.
  const char* path = library.path().c_str();
  // GetDocument2 is preferred because only it receives the tables and the document path buffer;
  // with GetDocument the path buffer stays zeroed, so DocumentPath gives an empty string.
  if (auto get2 = library.get_document2())
    return RunCall(tables, request, QH_SEND_DOC, [&](CallFrame& f, qh_answer_status& status) {
      return get2(nullptr, path, nullptr, f.tables(), f.stream(), f.user_record(),
                  f.document_path(), &status, f.request());
    });
  if (auto get1 = library.get_document())
    return RunCall(tables, request, QH_SEND_DOC, [&](CallFrame& f, qh_answer_status& status) {
      return get1(nullptr, path, nullptr, f.stream(), f.user_record(), &status, f.request());
    });
  // No GET entry point: called stays false.
  return PluginCallResult{};
}

PluginCallResult CallPluginPost(const PluginLibrary& library, const PluginTables& tables,
                                const PluginRequestData& request) {
  const char* path = library.path().c_str();
  // The POST entry points start from QH_WILL_SEND_MYSELF and get no document path buffer, so
  // document_path stays empty.
  if (auto post2 = library.post_document2())
    return RunCall(tables, request, QH_WILL_SEND_MYSELF,
                   [&](CallFrame& f, qh_answer_status& status) {
                     return post2(nullptr, path, nullptr, f.tables(), f.stream(),
                                  f.user_record(), &status, f.request());
                   });
  if (auto post1 = library.post_document())
    return RunCall(tables, request, QH_WILL_SEND_MYSELF,
                   [&](CallFrame& f, qh_answer_status& status) {
                     return post1(nullptr, path, nullptr, f.stream(), f.user_record(), &status,
                                  f.request());
                   });
  // called stays false; the status is QH_WILL_SEND_MYSELF rather than the default QH_SEND_DOC.
  PluginCallResult none;
  none.status = QH_WILL_SEND_MYSELF;
  return none;
}

}  // namespace qh
