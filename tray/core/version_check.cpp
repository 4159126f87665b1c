/*
 * Trims the fetched version file, compares it with the server's version as plain text, and words
 * the owner's message from that comparison.
 */
#include "tray/core/version_check.h"

namespace qh::tray {

std::string CleanVersionText(const std::string& fetched) {
  constexpr char kBlanks[] = " \t\r\n";
  const auto first = fetched.find_first_not_of(kBlanks);
  if (first == std::string::npos) return {};
  // Example: "  3.2\r\n" has first 2 and last 4, so 3 characters give "3.2".
  return fetched.substr(first, fetched.find_last_not_of(kBlanks) - first + 1);
}

bool IsNewerVersion(const std::string& fetched, const std::string& current) {
  return fetched > current;
}

std::string VersionMessage(const std::string& fetched, const std::string& current) {
  if (IsNewerVersion(fetched, current))
    return "A Newer Version " + fetched + " is available. Your current version is " + current +
           ". You will be taken to the Quillhaven Download site.";
  // Equal and older fetched versions both get this message.
  return "Your current Version " + current + " is the latest available.";
}

}  // namespace qh::tray
