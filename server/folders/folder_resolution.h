// Resolution of a request's first path segment: virtual folders and the
// built-in folders of the program folder.
#pragma once

#include <string>

#include "server/access/access_rule.h"
#include "server/request_context.h"
#include "server/settings/folder_table.h"

namespace qh {

class Server;

// What the mapping makes of a request's path, while it makes it.
struct MappedPath {
  std::string path;  // decoded and cleaned
  MappedDocument document;
};

// Resolves mapped.path's first segment: names the document of a folder it
// resolves to, and, for a user folder, appends its owner to mapped.path.
// Called by MapRequest alone.
Resolution ResolvePath(const Server& server, const RequestContext& request, MappedPath& mapped);

}  // namespace qh
