#include "server/folders/confined_path.h"

#include <climits>
#include <cstdlib>

#include "common/files/app_path.h"

namespace qh {

namespace {

// The real path of path, or of the nearest existing folder above it.
std::string RealPathOfNearest(std::string path) {
  for (;;) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) return resolved;
    while (!path.empty() && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    path.resize(slash);
  }
}

}  // namespace

ConfinedPath::ConfinedPath(std::string root, bool follow_links)
    : root_(std::move(root)), follow_links_(follow_links) {}

std::optional<ConfinedPath> ConfinedPath::Join(std::string_view relative) const {
  ConfinedPath out = *this;
  while (!relative.empty()) {
    const size_t end = relative.find_first_of("/\\");
    const std::string_view segment = relative.substr(0, end);
    relative = end == std::string_view::npos ? std::string_view() : relative.substr(end + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == ".." || segment.find('\0') != std::string_view::npos) return std::nullopt;
    out.segments_.emplace_back(segment);
  }
  return out;
}

std::string ConfinedPath::Full() const {
  std::string out = root_;
  for (const std::string& segment : segments_) {
    if (out.empty() || out.back() != '/') out += '/';
    out += segment;
  }
  return out;
}

std::string ConfinedFile(const std::string& root, std::string_view relative) {
  const std::optional<ConfinedPath> path = ConfinedPath(root).Join(relative);
  if (!path) return {};
  std::string full = path->Full();
  if (!relative.empty() && (relative.back() == '/' || relative.back() == '\\') && full.back() != '/') full += '/';
  return full;
}

std::string StyleFile(const std::string& style, std::string_view relative) {
  const std::optional<ConfinedPath> folder = ConfinedPath(ProgramFolder() + "styles/").Join(style);
  if (!folder || folder->segments().size() != 1) return {};
  return ConfinedFile(folder->Full() + "/", relative);
}

bool ConfinedPath::MayUse() const { return follow_links_ || ResolvesInside(root_, Full()); }

bool ResolvesInside(const std::string& root, const std::string& path) {
  if (root.empty() || path.empty()) return false;
  std::string real_root = RealPathOfNearest(root);
  if (real_root.back() != '/') real_root += '/';
  std::string real = RealPathOfNearest(path);
  if (real.back() != '/') real += '/';
  return real.compare(0, real_root.size(), real_root) == 0;
}

}  // namespace qh
