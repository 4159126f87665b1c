// The plug-in's C entry points. They copy what the host lends into a
// NotesRequest, run the handler and hand the answer back; no exception ever
// leaves them.
#include <cstring>
#include <exception>

#include "common/support/language.h"
#include "common/records/record_file.h"
#include "common/files/request_log.h"
#include "plugins/contract/quillhaven_plugin.h"
#include "plugins/notes/notes_handler.h"

namespace {

using qh::notes::NotesAnswer;
using qh::notes::NotesRequest;

std::string Text(const qh_text& text) {
  return text.data ? std::string(text.data, text.length) : std::string();
}

qh::RecordTable Table(const qh_table& table) {
  qh::RecordTable out;
  out.reserve(table.count);
  for (size_t i = 0; i < table.count; ++i) out.push_back(Text(table.records[i]));
  return out;
}

// The {record=server} record of the plug-in's settings file, or empty.
std::string ServerSettings(const char* library_path) {
  if (!library_path) return {};
  std::string folder(library_path);
  folder.erase(folder.find_last_of('/') + 1);
  qh::RecordTable settings;
  if (!qh::LoadRecordList(folder + "settings.plugin.txt", settings)) return {};
  return qh::FindRecord(settings, "record", "server");
}

// A byte bound of those settings (maxupload, userquota, totalquota); the
// default when it is missing, not a number or not above 0.
int64_t ByteBound(const std::string& settings, std::string_view key, int64_t def) {
  try {
    const long long bound = qh::GetFieldInt(settings, key, std::to_string(def));
    return bound > 0 ? bound : def;
  } catch (const std::exception&) {
    return def;
  }
}

NotesRequest MakeRequest(const char* library_path, const qh_table_block* const* tables,
                         const qh_plugin_request& view, const char* user_record) {
  NotesRequest request;
  if (user_record) request.signed_in_record = std::string(user_record, ::strnlen(user_record, QH_PLUGIN_BUFFER_SIZE));
  request.method = Text(view.method);
  request.version = Text(view.version);
  request.path = Text(view.path);
  request.params = Text(view.params);
  request.document = Text(view.document);
  request.user_name = Text(view.user_name);
  request.password = Text(view.password);
  request.program_folder = Text(view.program_folder);
  request.mobile = view.mobile != 0;
  request.posted = Text(view.posted);
  if (tables && *tables) {
    request.language = Table((*tables)->language);
    request.style_sheet = Table((*tables)->style_sheet);
    request.users = Table((*tables)->users);
  }
  const std::string settings = ServerSettings(library_path);
  request.max_upload = ByteBound(settings, "maxupload", qh::notes::kDefaultMaxUpload);
  request.user_quota = ByteBound(settings, "userquota", qh::notes::kDefaultUserQuota);
  request.total_quota = ByteBound(settings, "totalquota", qh::notes::kDefaultTotalQuota);
  return request;
}

bool Deliver(const NotesAnswer& answer, qh_answer_stream* stream, char* document_path) {
  if (!answer.stream.empty()) {
    if (!stream || !stream->write) return false;
    if (stream->write(stream->context, answer.stream.data(), answer.stream.size()) != 0) return false;
  }
  if (answer.status == QH_SEND_DOC) {
    if (!document_path || answer.document_path.size() >= QH_PLUGIN_BUFFER_SIZE) return false;
    std::memcpy(document_path, answer.document_path.c_str(), answer.document_path.size() + 1);
  }
  return true;
}

void LogFailure(const qh_plugin_request& view, const char* message) {
  try {
    qh::LogRequest line{Text(view.peer_address), Text(view.referer), Text(view.user_name),
                        Text(view.method), Text(view.path)};
    qh::WriteRequestLog(line, message);
  } catch (...) {
    // A log that cannot be written must not turn a failure into a crash.
  }
}

template <typename Handler>
int Run(const char* library_path, const qh_table_block* const* tables, qh_answer_stream* stream,
        const char* user_record, char* document_path, qh_answer_status* status, const qh_plugin_request* view,
        Handler handler) {
  if (!status || !view || view->contract_version != QH_PLUGIN_CONTRACT_VERSION) return QH_PLUGIN_FAILED;
  try {
    const NotesRequest request = MakeRequest(library_path, tables, *view, user_record);
    NotesAnswer answer;
    handler(request, answer);
    if (!Deliver(answer, stream, document_path)) return QH_PLUGIN_FAILED;
    *status = answer.status;
    return QH_PLUGIN_OK;
  } catch (const std::exception& e) {
    LogFailure(*view, e.what());
  } catch (...) {
    LogFailure(*view, "failure");
  }
  return QH_PLUGIN_FAILED;
}

}  // namespace

extern "C" {

uint32_t qh_plugin_contract_version(void) { return QH_PLUGIN_CONTRACT_VERSION; }

int32_t register_plugin(const char* /*library_path*/) { return 0; }

void unregister_plugin(const char* /*library_path*/, int32_t /*reserved*/) {}

int GetDocument2(void* /*reserved*/, const char* library_path, void* /*server*/,
                 const qh_table_block* const* tables, qh_answer_stream* answer,
                 char* user_record, char* document_path, qh_answer_status* status,
                 const qh_plugin_request* request) {
  return Run(library_path, tables, answer, user_record, document_path, status, request, qh::notes::HandleGet);
}

int PostDocument2(void* /*reserved*/, const char* library_path, void* /*server*/,
                  const qh_table_block* const* tables, qh_answer_stream* answer,
                  char* user_record, qh_answer_status* status,
                  const qh_plugin_request* request) {
  return Run(library_path, tables, answer, user_record, nullptr, status, request, qh::notes::HandlePost);
}

}  // extern "C"
