/*
 * Turns the raw path of a /dav/ request into a DavTarget and turns a target back into text and
 * files. ReadDavTarget splits the path at '/', decodes each segment strictly, refuses any name
 * that could climb out of the folder, and looks the first name up among the published folders. A
 * target then yields its lock and property key, its href (rebuilt by percent-encoding each name
 * rather than echoing the request), and its file as a ConfinedPath built one name at a time under
 * the folder's link policy. AddressPath cuts a Destination or If address down to a path that
 * ReadDavTarget can read.
 */
#include "server/dav/dav_target.h"

#include "common/records/records.h"
#include "server/http/url.h"

namespace qh {

namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Strict decoding: a '%' must be followed by two hex digits.
std::optional<std::string> Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A '%' needs two more bytes after it: for "a%4" (size 3) i is 1 and i + 2 is 3, so the text
    // is refused rather than read past its end.
    if (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2])) return std::nullopt;
    // Any byte can come out of an escape, e.g. "%2F" gives 2 * 16 + 15 = 47, a '/', which
    // ReadDavTarget then refuses inside a name.
    out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
    // Skips the two digits; the loop's ++i then moves past the escape.
    i += 2;
  }
  return out;
}

// The unreserved set of URI syntax; EncodeName escapes every other byte, multibyte UTF-8 included.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string DavTarget::Key() const {
  // Only the folder name is lower-cased, so "/dav/Photos/B" and "/dav/photos/B" share the key
  // "photos/B", while names below the folder keep their case.
  std::string key = AsciiLower(folder_name);
  for (const std::string& name : names) key += '/' + name;
  return key;
}

std::string DavTarget::Href(bool collection) const {
  std::string href(kDavPrefix);
  href += '/';
  // The list of folders is always "/dav/", whatever collection says.
  if (IsTop()) return href;
  href += EncodeName(folder_name);
  for (const std::string& name : names) href += '/' + EncodeName(name);
  // For the folder root with collection true this gives "/dav/<folder>/".
  if (collection) href += '/';
  return href;
}

ConfinedPath DavTarget::Path() const {
  ConfinedPath path(folder->Root(), folder->follow_links ? LinkPolicy::kLeadAnywhere : LinkPolicy::kStayInside);
  // Each name goes through ConfinedPath::Child instead of being joined into a path string.
  for (const std::string& name : names) path = *path.Child(name);
  return path;
}

DavTarget DavTarget::Child(const std::string& name) const {
  DavTarget child = *this;
  child.names.push_back(name);
  return child;
}

DavTarget DavTarget::Parent() const {
  DavTarget parent = *this;
  // The parent of a folder root is the folder root itself, and the top stays the top.
  if (!parent.names.empty()) parent.names.pop_back();
  return parent;
}

bool IsDavAddress(std::string_view raw_path) {
  // Matches "/dav" and "/dav/..." but not "/davx", which belongs to the rest of the site.
  return raw_path == kDavPrefix ||
         (raw_path.size() > kDavPrefix.size() && raw_path.substr(0, kDavPrefix.size()) == kDavPrefix &&
          raw_path[kDavPrefix.size()] == '/');
}

TargetProblem ReadDavTarget(const FolderTable& folders, std::string_view raw_path, DavTarget& target) {
  target = DavTarget();
  // std::min keeps substr in range for a path shorter than the prefix; what remains starts with
  // '/', giving an empty first part.
  std::string_view rest = raw_path.substr(std::min(raw_path.size(), kDavPrefix.size()));
  std::vector<std::string> names;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // Empty parts from a leading, doubled or trailing slash are skipped, so "/dav//A/" reads like
    // "/dav/A".
    if (part.empty()) continue;
    const auto name = Decode(part);
    // The checks run on the decoded name, so "%2e%2e" is refused like "..".
    if (!name || name->find('\0') != std::string::npos || name->find('/') != std::string::npos ||
        name->find('\\') != std::string::npos || *name == "..")
      return TargetProblem::kBadName;
    // A "." name stands for the current level and is dropped.
    if (*name != ".") names.push_back(*name);
  }
  // No names at all is the top: folder stays nullptr.
  if (names.empty()) return TargetProblem::kNone;
  target.folder = folders.Find(names.front());
  if (!target.folder) return TargetProblem::kNoFolder;
  // folder_name keeps the address's spelling; Key lower-cases it and Href encodes it.
  target.folder_name = names.front();
  target.names.assign(names.begin() + 1, names.end());
  return TargetProblem::kNone;
}

std::string AddressPath(std::string_view address) {
  const size_t scheme = address.find("://");
  if (scheme != std::string_view::npos) {
    const size_t path = address.find('/', scheme + 3);
    address = path == std::string_view::npos ? std::string_view("/") : address.substr(path);
  }
  // The query and fragment are cut off.
  const size_t query = address.find_first_of("?#");
  return std::string(address.substr(0, query));
}

std::string EncodeName(std::string_view name) { return PercentEncode(name, IsUnreserved); }

}  // namespace qh
