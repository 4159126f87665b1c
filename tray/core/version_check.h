// Comparing the server's version with the newest one the maker publishes.
#pragma once

#include <string>

namespace qh::tray {

// The fetched version file's text without surrounding blanks and line breaks.
std::string CleanVersionText(const std::string& fetched);

// True when the fetched version is greater than the server's, compared as
// texts character by character ("3.1" is newer than "3.05").
bool IsNewerVersion(const std::string& fetched, const std::string& current);

// The message for the owner after a check.
std::string VersionMessage(const std::string& fetched, const std::string& current);

}  // namespace qh::tray
