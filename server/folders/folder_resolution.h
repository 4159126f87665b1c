// Resolution of a request's first path segment: virtual folders and the
// built-in folders of the program folder.
#pragma once

#include <string>

#include "server/access/access_rule.h"
#include "server/request_context.h"
#include "server/settings/folder_table.h"

namespace qh {

class Server;

struct Resolution {
  bool refused = false;   // a user folder named another user: answer 404
  FolderKind folder_kind = FolderKind::kPlain;
  std::string rule;       // the record of the virtual folder or plug-in page that guards the path
  AccessRule access;      // who may reach the path
};

// Resolves Path; sets Document and DocDir (and, for user folders, Path).
Resolution ResolvePath(Server& server, RequestContext& request);

}  // namespace qh
