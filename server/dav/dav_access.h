// Who may do what under /dav/: reading follows the folder's access rule as on
// the web side; writing (PUT, MKCOL, DELETE, MOVE, PROPPATCH, LOCK) needs a
// signed-in user whom the folder's {upload=} field names, by name or by group,
// or an administrator.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/dav/dav_target.h"
#include "server/http/reply.h"
#include "server/http/request.h"

namespace qh {

class Server;

struct DavRights {
  bool read = false;
  bool write = false;
  bool signed_in = false;
  std::optional<Reply> refusal;  // reading refused: 401, 403 or 404 as the web side answers
};

// The rights of the request's user in the target's folder (the top, /dav/
// itself, may be read by everybody and written by nobody).
DavRights RightsFor(Server& server, const Request& request, const DavTarget& target);

// True when a folder record's upload field names the user or one of his
// groups: items apart by '-', ',' or spaces, each matched whole (a user name
// without regard to ASCII case).
bool UploadFieldNames(std::string_view folder_record, std::string_view user_record,
                      std::string_view user_name);

// True when the user record's groups hold the group, matched whole.
bool InGroup(std::string_view user_record, std::string_view group);

}  // namespace qh
