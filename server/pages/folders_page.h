// The folders page and the folder list that templates embed.
#pragma once

#include <string>

#include "server/request_context.h"

namespace qh {

class Server;

// The folder list: plug-in pages, virtual folders and FTP folders that the
// requesting user may see, `cells` cells to a row (a text that is not a number counts as 4).
std::string FolderList(const Server& server, const RequestContext& request, std::string_view cells);
// The folders page ("/dynamicfolders.html", "/usr/folders..."), answered and logged.
void SendFoldersPage(const Server& server, RequestContext& request);

}  // namespace qh
