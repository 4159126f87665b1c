// The exported entry points of the chat plug-in: they copy what the host
// lends into plain strings, run the handler and copy the results back. No
// exception leaves them; a failed call answers QH_PLUGIN_FAILED and the host
// sends its not-found page.
#include <cstring>
#include <string>

#include "plugins/contract/quillhaven_plugin.h"
#include "plugins/rooms/room_call.h"
#include "common/support/record_clock.h"
#include "plugins/rooms/room_handler.h"

namespace {

using qh::rooms::RoomAnswer;
using qh::rooms::RoomCall;
using qh::rooms::RoomRequest;
using qh::rooms::RoomTables;

std::string Text(const qh_text& text) {
  return text.data ? std::string(text.data, text.length) : std::string();
}

qh::RecordTable Table(const qh_table& table) {
  qh::RecordTable records;
  records.reserve(table.count);
  for (size_t i = 0; i < table.count; ++i) records.push_back(Text(table.records[i]));
  return records;
}

RoomRequest RequestOf(const qh_plugin_request& r) {
  return {Text(r.method),    Text(r.version),  Text(r.path),           Text(r.params),
          Text(r.user_name), Text(r.password), Text(r.program_folder), Text(r.posted)};
}

RoomTables TablesOf(const qh_table_block* const* tables) {
  if (!tables || !*tables) return {};
  return {Table((*tables)->language), Table((*tables)->style_sheet), Table((*tables)->users)};
}

// The host stores the record only when it fits its buffer; a record that grew
// too long is left as it was rather than cut inside a field.
void GiveBackUserRecord(const std::string& record, char* buffer) {
  if (!buffer || record.size() >= QH_PLUGIN_BUFFER_SIZE) return;
  std::memcpy(buffer, record.data(), record.size());
  buffer[record.size()] = '\0';
}

bool Valid(const qh_plugin_request* request, const qh_answer_stream* answer,
           const qh_answer_status* status) {
  return request && answer && answer->write && status &&
         request->contract_version == QH_PLUGIN_CONTRACT_VERSION;
}

int Run(const qh_table_block* const* tables, qh_answer_stream* answer, char* user_record,
        qh_answer_status* status, const qh_plugin_request* request, bool post) {
  if (!Valid(request, answer, status)) return QH_PLUGIN_FAILED;
  const RoomRequest room_request = RequestOf(*request);
  const RoomTables room_tables = TablesOf(tables);
  RoomAnswer room_answer;
  room_answer.status = *status;
  if (user_record) room_answer.user_record.assign(user_record, strnlen(user_record, QH_PLUGIN_BUFFER_SIZE));
  RoomCall call{room_request, room_tables, room_answer, qh::CurrentTime()};
  post ? qh::rooms::HandlePost(call) : qh::rooms::HandleGet(call);
  if (!room_answer.stream.empty() &&
      answer->write(answer->context, room_answer.stream.data(), room_answer.stream.size()) != 0) {
    return QH_PLUGIN_FAILED;
  }
  GiveBackUserRecord(room_answer.user_record, user_record);
  *status = room_answer.status;
  return QH_PLUGIN_OK;
}

}  // namespace

extern "C" {

uint32_t qh_plugin_contract_version(void) { return QH_PLUGIN_CONTRACT_VERSION; }

int32_t register_plugin(const char*) { return 1; }

void unregister_plugin(const char*, int32_t) {}

int GetDocument2(void*, const char*, void*, const qh_table_block* const* tables,
                 qh_answer_stream* answer, char* user_record, char*, qh_answer_status* status,
                 const qh_plugin_request* request) {
  try {
    return Run(tables, answer, user_record, status, request, false);
  } catch (...) {
    return QH_PLUGIN_FAILED;
  }
}

int PostDocument2(void*, const char*, void*, const qh_table_block* const* tables,
                  qh_answer_stream* answer, char* user_record, qh_answer_status* status,
                  const qh_plugin_request* request) {
  try {
    return Run(tables, answer, user_record, status, request, true);
  } catch (...) {
    return QH_PLUGIN_FAILED;
  }
}

}  // extern "C"
