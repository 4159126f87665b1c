#include "server/folders/confined_path.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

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

std::string WithSlash(std::string path) {
  if (path.back() != '/') path += '/';
  return path;
}

// Real paths of the roots that requests are confined to. A root is a handful
// of folders that every request of a site shares, so resolving it once per
// reload spares a readlink per path component on every request. A root that is
// moved or relinked while the server runs can only make requests fail (their
// paths then resolve elsewhere) until the next reload forgets the old answer.
class RealRoots {
 public:
  std::string Of(const std::string& root) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = known_.find(root);
    if (found != known_.end()) return found->second;
    char resolved[PATH_MAX];
    // A root that does not exist (yet) is judged afresh each time: its
    // nearest existing folder above would be a wider root once it appears.
    if (!::realpath(root.c_str(), resolved)) return WithSlash(RealPathOfNearest(root));
    if (known_.size() >= kMaxRoots) known_.clear();
    return known_.emplace(root, WithSlash(resolved)).first->second;
  }
  void Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    known_.clear();
  }

 private:
  static constexpr std::size_t kMaxRoots = 256;
  std::mutex mutex_;
  std::unordered_map<std::string, std::string> known_;
};

RealRoots& KnownRoots() {
  static RealRoots roots;
  return roots;
}

}  // namespace

void ForgetResolvedRoots() { KnownRoots().Forget(); }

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
  const std::string real_root = KnownRoots().Of(root);
  const std::string real = WithSlash(RealPathOfNearest(path));
  return real.compare(0, real_root.size(), real_root) == 0;
}

}  // namespace qh
