// A plug-in for the tests: its answer depends on the last path segment, so
// one library exercises every status, both buffers, SendText and failures.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "plugins/contract/quillhaven_plugin.h"

namespace {

std::string Str(const qh_text& t) { return std::string(t.data, t.length); }

std::string LastSegment(const qh_plugin_request* r) {
  std::string path = Str(r->path);
  // rfind gives npos when the path has no '/', and npos + 1 wraps to 0, so the whole path is kept;
  // "/a/b/echo" gives "echo".
  return path.substr(path.rfind('/') + 1);
}

void Write(qh_answer_stream* answer, const std::string& bytes) {
  answer->write(answer->context, bytes.data(), bytes.size());
}

std::string Page(const qh_plugin_request* r, const std::string& body) {
  // The status line reuses the request's version text, and Content-Length counts the body bytes: a
  // body of "sent" gives 4.
  return Str(r->version) + " 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

void CopyOut(char* buffer, const std::string& text) {
  // snprintf cuts the text to QH_PLUGIN_BUFFER_SIZE - 1 characters and always ends it with a
  // terminator.
  std::snprintf(buffer, QH_PLUGIN_BUFFER_SIZE, "%s", text.c_str());
}

// Chooses the reply by the last path segment; a segment not listed here leaves status unchanged
// and returns QH_PLUGIN_OK.
int Answer(const qh_table_block* tables, qh_answer_stream* answer, char* user_record,
           char* document_path, qh_answer_status* status, const qh_plugin_request* r) {
  const std::string what = LastSegment(r);
  if (what == "stream") {
    // The body carries the count of the users table, e.g. "users=3".
    Write(answer, Page(r, "users=" + std::to_string(tables->users.count)));
    *status = QH_WILL_SEND_MYSELF;
  } else if (what == "empty") {
    *status = QH_WILL_SEND_MYSELF;
  } else if (what == "sendtext") {
    std::string page = Page(r, "sent");
    // The page goes through the request's own send callback rather than the answer stream.
    r->send_text(r->send_context, page.data(), page.size());
    *status = QH_WILL_SEND_MYSELF;
  } else if (what == "template" && document_path) {
    // The document-path cases only write a path and leave status unchanged; a null document_path
    // skips them, so they fall through to the plain OK return.
    CopyOut(document_path, Str(r->program_folder) + "plugins/testplug/page.htt");
  } else if (what == "outside" && document_path) {
    CopyOut(document_path, "/etc/passwd");
  } else if (what == "settings" && document_path) {
    CopyOut(document_path, Str(r->program_folder) + "settings/user.db.txt");
  } else if (what == "climb" && document_path) {
    // The ".." segments climb back to the same file that the "settings" case names directly.
    CopyOut(document_path, Str(r->program_folder) + "plugins/testplug/../../settings/user.db.txt");
  } else if (what == "published" && document_path) {
    CopyOut(document_path, Str(r->program_folder) + "content/pub/shown.txt");
  } else if (what == "other") {
    CopyOut(user_record, "{user=root}{groups=admin}{visited=yes}");
    Write(answer, Page(r, "other"));
    *status = QH_WILL_SEND_MYSELF;
  } else if (what == "promote") {
    // CopyOut overwrites the whole record buffer, unlike the "touch" case, which appends to it.
    CopyOut(user_record, "{user=ann}{groups=admin}{promoted=yes}{groups=admin}");
    Write(answer, Page(r, "promoted"));
    *status = QH_WILL_SEND_MYSELF;
  } else if (what == "notfound") {
    *status = QH_NOT_FOUND;
  } else if (what == "unauthorised") {
    *status = QH_NOT_AUTHORISED;
  } else if (what == "forbidden") {
    *status = QH_FORBIDDEN;
  } else if (what == "touch") {
    // The limit is the buffer's free room: with a size of 100 and a 20-character record, at most
    // 79 characters are added, which leaves space for the terminator.
    std::strncat(user_record, "{visited=yes}", QH_PLUGIN_BUFFER_SIZE - 1 - std::strlen(user_record));
    Write(answer, Page(r, "touched"));
    *status = QH_WILL_SEND_MYSELF;
  } else if (what == "echo") {
    // The body is the posted length, a colon, then the posted bytes, e.g. "5:hello".
    Write(answer, Page(r, std::to_string(r->posted.length) + ":" + Str(r->posted)));
    *status = QH_WILL_SEND_MYSELF;
  } else if (what == "fail") {
    return QH_PLUGIN_FAILED;
  } else if (what == "throw") {
    throw std::runtime_error("a plug-in that breaks the contract");
  }
  return QH_PLUGIN_OK;
}

}  // namespace

extern "C" {

uint32_t qh_plugin_contract_version(void) {
#ifdef QH_TEST_WRONG_VERSION
  // When this is defined at build time, the plug-in reports a contract version one higher than the
  // header's.
  return QH_PLUGIN_CONTRACT_VERSION + 1;
#else
  return QH_PLUGIN_CONTRACT_VERSION;
#endif
}

int32_t register_plugin(const char*) { return 0; }

void unregister_plugin(const char*, int32_t) {}

int GetDocument2(void*, const char*, void*, const qh_table_block* const* tables,
                 qh_answer_stream* answer, char* user_record, char* document_path,
                 qh_answer_status* status, const qh_plugin_request* request) {
  // The tables arrive as a pointer to a block pointer, so they are dereferenced once here.
  return Answer(*tables, answer, user_record, document_path, status, request);
}

int PostDocument2(void*, const char*, void*, const qh_table_block* const* tables,
                  qh_answer_stream* answer, char* user_record, qh_answer_status* status,
                  const qh_plugin_request* request) {
  // A post is given no document path, so the document-path cases never match it.
  return Answer(*tables, answer, user_record, nullptr, status, request);
}

}  // extern "C"
