// One request to the notes board as the plug-in sees it: the request view and
// the lent tables copied into plain C++ values, and the answer being built.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "common/records/records.h"
#include "plugins/contract/quillhaven_plugin.h"

namespace qh::notes {

// The upload bound when the plug-in settings name none: 10 MiB.
inline constexpr int64_t kDefaultMaxUpload = 10 * 1024 * 1024;
// The upload quotas when the plug-in settings name none: 100 MiB a user, 1 GiB in all.
inline constexpr int64_t kDefaultUserQuota = int64_t{100} * 1024 * 1024;
inline constexpr int64_t kDefaultTotalQuota = int64_t{1024} * 1024 * 1024;

// What the host lent for one call, as values the handler can keep for the call.
struct NotesRequest {
  std::string method;          // GET, HEAD or POST
  std::string version;         // begins the answer's status line
  std::string path;            // the cleaned path, /mobilemsg/...
  std::string params;          // the query, still URL-encoded
  std::string document;        // the mapped local file; its name is the command
  std::string user_name;       // Basic credentials as sent, not yet verified
  std::string password;
  // The signed-in user's record as the host handed it in (it checked the
  // password); empty for everybody else.
  std::string signed_in_record;
  std::string program_folder;  // with a trailing '/'
  bool mobile = false;         // an XHTML mobile browser
  std::string posted;          // POST: the body
  RecordTable language;        // captions by name
  RecordTable style_sheet;     // records by section
  RecordTable users;           // the user table
  int64_t max_upload = kDefaultMaxUpload;  // largest upload stored, in bytes
  int64_t user_quota = kDefaultUserQuota;    // bytes of uploads one user may have stored
  int64_t total_quota = kDefaultTotalQuota;  // bytes of uploads everyone together may have stored
};

// The answer: a status for the host, the bytes of a self-sent answer, or the
// path of a file for the host to serve.
struct NotesAnswer {
  qh_answer_status status = QH_SEND_DOC;
  std::string stream;         // a complete HTTP answer when status is QH_WILL_SEND_MYSELF
  std::string document_path;  // the file to serve when status is QH_SEND_DOC
};

// Time and chance, replaceable so that tests see fixed stamps and colours.
struct NotesClock {
  std::function<std::time_t()> now = [] { return std::time(nullptr); };
  std::function<int(int)> draw;  // 0 to bound - 1; empty: the process's generator
};

// The clock every handler uses (tests replace it).
NotesClock& Clock();
// A number from 0 to bound - 1 from the clock's draw.
int Draw(int bound);
// The present local time in a strftime format (English month names).
std::string NowText(const char* format);

}  // namespace qh::notes
