// Resolution of a request's first path segment: virtual folders and the
// built-in folders of the program folder.
#pragma once

#include <string>

#include "server/access/access_rule.h"
#include "server/request_context.h"
#include "server/settings/folder_table.h"

namespace qh {

class Server;

// Resolves Path; sets Document and DocDir (and, for user folders, Path).
// Called by MapRequest alone.
Resolution ResolvePath(const Server& server, RequestContext& request);

}  // namespace qh
