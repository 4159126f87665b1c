// One request to the chat plug-in as its pages see it: what arrived, what was
// lent, and what goes back. The C entry points fill it from the contract's
// types; everything below works on plain strings.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "common/records/records.h"
#include "plugins/contract/quillhaven_plugin.h"

namespace qh::rooms {

// The request view, copied.
struct RoomRequest {
  std::string method;          // GET, HEAD or POST
  std::string version;         // begins the answer's status line
  std::string path;            // e.g. /rooms/text
  std::string params;          // query text, still URL-encoded
  std::string user_name;       // Basic credentials as sent, not yet verified
  std::string password;
  std::string program_folder;  // ends with '/'
  std::string posted;          // POST body
};

// The server's tables lent for the call.
struct RoomTables {
  RecordTable language;
  RecordTable style_sheet;
  RecordTable users;
};

// What the call gives back.
struct RoomAnswer {
  qh_answer_status status = QH_WILL_SEND_MYSELF;
  std::string stream;       // the complete HTTP answer, when the plug-in answers itself
  std::string user_record;  // the requesting user's record, in and out
};

// Everything a page handler needs for one call.
struct RoomCall {
  const RoomRequest& request;
  const RoomTables& tables;
  RoomAnswer& answer;
  std::time_t now;
};

}  // namespace qh::rooms
