// The pages of share links, in one plain look that fits a phone and a desktop.
// Every page carries "no-referrer": the token in its address never leaves
// with a link followed from it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/folders/confined_path.h"
#include "server/share/share_store.h"

namespace qh {

// The start of a page (title escaped) and its end.
std::string SharePageStart(std::string_view title);
std::string SharePageEnd();

// A shared folder: its folders, pictures (with thumbnails) and files, and
// the download line. address is the folder's own ("/~s/<token>/sub/").
std::string SharedFolderPage(const ConfinedPath& folder, std::string_view title,
                             std::string_view address, std::string_view query_extra);
// A shared file: its name as a link to it.
std::string SharedFilePage(std::string_view name, std::string_view base, std::string_view query_extra);
// The password form of a link; wrong: the last password was wrong.
std::string SharePasswordPage(std::string_view base, bool wrong);

// The list of links on the user's and the administrators' pages, each with
// its revoke button posting to action.
std::string ShareTable(const std::vector<Share>& shares, std::string_view action, bool show_owner);
// The form that makes a link; never_allowed adds "no expiry".
std::string ShareForm(std::string_view address, bool never_allowed);

}  // namespace qh
