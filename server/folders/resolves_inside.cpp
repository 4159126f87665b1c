// ResolvesInside: where a path leads once its links are resolved, judged
// against a root whose real path is remembered until the next reload.
#include "server/folders/confined_path.h"

#include <sys/stat.h>

#include <climits>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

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
  // The real path of an existing root, with a slash at its end; nothing for
  // a root that does not exist (yet): its nearest existing folder above would
  // be a wider root once it appears, so it is judged afresh each time.
  std::optional<std::string> Known(const std::string& root) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = known_.find(root);
    if (found != known_.end()) return found->second;
    char resolved[PATH_MAX];
    if (!::realpath(root.c_str(), resolved)) return std::nullopt;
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

namespace {

enum class Below { kPlain, kUnknown };

// Whether the part of path below root holds nothing that could lead
// elsewhere: plain names, none of them a link (a missing tail is fine: what
// does not exist yet is judged by the folder above it, which is below root).
// kUnknown when path is not written below root or a link, "..", or an odd
// error is met: then the whole path is resolved.
Below PlainBelow(const std::string& root, const std::string& path) {
  const std::string prefix = WithSlash(root);
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
    return Below::kUnknown;
  size_t start = prefix.size();
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view name(path.data() + start, end - start);
    if (name.empty() || name == "." || name == "..") return Below::kUnknown;
    struct stat info;
    if (::lstat(path.substr(0, end).c_str(), &info) != 0)
      return errno == ENOENT ? Below::kPlain : Below::kUnknown;
    if (S_ISLNK(info.st_mode)) return Below::kUnknown;
    start = end + 1;
  }
  return Below::kPlain;
}

}  // namespace

// The root's real path is known (and remembered) when the root exists; a
// path written below it with no link among its own names then lies inside
// without resolving each of its folders again.
bool ResolvesInside(const std::string& root, const std::string& path) {
  if (root.empty() || path.empty()) return false;
  const std::optional<std::string> known_root = KnownRoots().Known(root);
  if (known_root && PlainBelow(root, path) == Below::kPlain) return true;
  const std::string real_root = known_root ? *known_root : WithSlash(RealPathOfNearest(root));
  const std::string real = WithSlash(RealPathOfNearest(path));
  return real.compare(0, real_root.size(), real_root) == 0;
}

}  // namespace qh
