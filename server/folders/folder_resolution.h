// Resolution of a request's first path segment: virtual folders and the
// built-in folders of the program folder.
#pragma once

#include <string>

#include "server/access/access_rule.h"
#include "server/request_context.h"

namespace qh {

class Server;

// Folder kinds of a resolved request.
enum FolderKind { kPlainFolder = 0, kAlbum = 1, kMusic = 2, kOtherFolder = 3, kPlugin = 5 };

struct Resolution {
  bool refused = false;   // a user folder named another user: answer 404
  int folder_kind = 0;    // 0 plain, 1 album, 2 music, 3 other, 5 plug-in
  std::string rule;       // the record of the virtual folder or plug-in page that guards the path
  AccessRule access;      // who may reach the path
};

// The folder kind for a virtual folder's type.
int FolderKindOf(std::string_view type);

// Resolves Path; sets Document and DocDir (and, for user folders, Path).
Resolution ResolvePath(Server& server, RequestContext& request);

}  // namespace qh
