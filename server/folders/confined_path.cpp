/*
 * Builds confined names as text without touching the disk: a root plus checked segments. Every way
 * to add a segment goes through AppendSegments or IsPlainName, so no stored segment is "..",
 * empty, or holds a separator or NUL. Make and Below trim trailing slashes from the root before
 * joining. ConfinedFile and StyleFile turn such a name back into text, giving empty when the
 * relative part would climb out.
 */
#include "server/folders/confined_path.h"

#include "common/files/app_path.h"

namespace qh {

namespace {

// Appends the names of relative to out; false when one is ".." or it holds a NUL.
bool AppendSegments(std::string_view relative, std::vector<std::string>& out) {
  // The NUL is refused before splitting, since the kernel would read the name only up to it.
  if (relative.find('\0') != std::string_view::npos) return false;
  while (!relative.empty()) {
    const size_t end = relative.find_first_of("/\\");
    const std::string_view segment = relative.substr(0, end);
    // For example "a//b/" yields "a", then "", then "b", and the loop stops; the empty segment is
    // skipped.
    relative = end == std::string_view::npos ? std::string_view() : relative.substr(end + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") return false;
    out.emplace_back(segment);
  }
  return true;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

ConfinedPath::ConfinedPath(std::string root, LinkPolicy links) : root_(std::move(root)), links_(links) {}

std::optional<ConfinedPath> ConfinedPath::Make(std::string root, std::string_view relative, LinkPolicy links) {
  return ConfinedPath(WithoutTrailingSlashes(std::move(root)), links).Join(relative);
}

std::optional<ConfinedPath> ConfinedPath::Below(const std::string& root, std::string_view full_name,
                                                LinkPolicy links) {
  const std::string base = WithoutTrailingSlashes(root);
  if (base.empty() || full_name.compare(0, base.size(), base) != 0) return std::nullopt;
  const std::string_view rest = full_name.substr(base.size());
  // "/srv/site" must not claim "/srv/sitex/a".
  if (!rest.empty() && rest.front() != '/' && base != "/") return std::nullopt;
  return Make(base, rest, links);
}

std::optional<ConfinedPath> ConfinedPath::Join(std::string_view relative) const {
  ConfinedPath out = *this;
  if (!AppendSegments(relative, out.segments_)) return std::nullopt;
  return out;
}

std::optional<ConfinedPath> ConfinedPath::Child(std::string_view name) const {
  if (!IsPlainName(name)) return std::nullopt;
  ConfinedPath out = *this;
  out.segments_.emplace_back(name);
  return out;
}

ConfinedPath ConfinedPath::Parent() const {
  ConfinedPath out = *this;
  if (!out.segments_.empty()) out.segments_.pop_back();
  return out;
}

std::string ConfinedPath::Full() const {
  std::string out = root_;
  for (const std::string& segment : segments_) {
    // This avoids a doubled '/' when the root is "/" or already ends in one.
    if (out.empty() || out.back() != '/') out += '/';
    out += segment;
  }
  return out;
}

bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string ConfinedFile(const std::string& root, std::string_view relative) {
  const std::optional<ConfinedPath> path = ConfinedPath(root).Join(relative);
  if (!path) return {};
  std::string full = path->Full();
  // For example, relative "docs/" gives Full ".../docs", and the trailing '/' is put back.
  if (!relative.empty() && (relative.back() == '/' || relative.back() == '\\') && full.back() != '/') full += '/';
  return full;
}

std::string StyleFile(const std::string& style, std::string_view relative) {
  const std::optional<ConfinedPath> folder = ConfinedPath(ProgramFolder() + "styles/").Join(style);
  // A style that reduces to no segment (empty or ".") or to several segments is refused, so it
  // names exactly one folder.
  if (!folder || folder->segments().size() != 1) return {};
  return ConfinedFile(folder->Full() + "/", relative);
}

}  // namespace qh
