// Who may do what under /dav/: reading follows the folder's access rule as on
// the web side; writing (PUT, MKCOL, DELETE, MOVE, PROPPATCH, LOCK) needs a
// signed-in user whom the folder's {upload=} field names, by name or by group,
// or an administrator.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/access/upload_right.h"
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

}  // namespace qh
