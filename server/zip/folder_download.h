// Folder downloads: a published folder (album, music, web or other) asked for
// with "?download=zip" answers as one ZIP archive made while it is sent;
// "&file=<name>" (repeated) packs those names of the folder only, and
// "?download=choose" answers a page to choose them. The folder pages show a
// "Download all" line when the serverconf record says {folderdownloads=yes}.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/folders/confined_path.h"
#include "server/request_context.h"

namespace qh {

// True when a GET or HEAD asks for a folder of a virtual folder as an archive
// or for the page that chooses its files: the address ends in '/' and the
// query holds download=zip or download=choose.
bool AsksForFolderDownload(const RequestContext& request);

// Answers it (RouteOutcome::kReplySet), after the access check let it through.
RouteOutcome AnswerFolderDownload(RequestContext& request);

// The archive of folder (its tree, or the chosen names), named archive_name
// for the browser's save dialog, as the reply to http.
Reply FolderArchiveReply(const ConfinedPath& folder, std::string_view archive_name,
                         std::vector<std::string> chosen, const Request& http);

// The page that lists folder's files with a box to tick for each and a
// button that asks for the archive of those ticked; address is the folder's
// address (ending in '/'), query_extra what every link must carry (a share
// link's token), empty or starting with '&'.
std::string ChooseFilesPage(const ConfinedPath& folder, std::string_view title,
                            std::string_view address, std::string_view query_extra);

// The "Download all" line of a folder page at address, or nothing when the
// settings do not offer downloads.
std::string DownloadAllLine(const RequestContext& request, std::string_view address);
// The same line whatever the settings say (a shared folder's page).
std::string DownloadAllLinks(std::string_view address, std::string_view query_extra);

// The name an archive of folder takes: its last name (the root's, for the root).
std::string FolderLeafName(const ConfinedPath& folder);

// The values of every query pair named exactly name, decoded as form values.
std::vector<std::string> QueryValues(std::string_view query, std::string_view name);

}  // namespace qh
