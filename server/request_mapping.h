// The one place where a request's path becomes a document and a folder:
// every route reads what it made, and none maps the path again.
#pragma once

#include <string>
#include <string_view>

#include "server/request_context.h"

namespace qh {

class Server;

// Maps address (a path as a client sends it) under the site root of
// request.settings (which must be set): the path is decoded and cleaned, "/"
// becomes the start page, the first segment is resolved (request.folder()),
// the document named, and a share link's token hidden. A page that answers a
// post, and the folder an upload names, are mapped again with their own path.
void MapRequest(const Server& server, RequestContext& request, std::string_view address);
// Maps the path the client asked for.
void MapRequest(const Server& server, RequestContext& request);

// The document a cleaned path names under the site folder root (default_doc
// for a folder). The path is decoded a second time as the mapping rules say;
// one that would climb out of root names no file.
MappedDocument SiteDocument(const std::string& root, const std::string& path, const std::string& default_doc);

}  // namespace qh
