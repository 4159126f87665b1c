// Naming files under a root folder so that no name can leave it: by its
// segments (no "..", no NUL, no separators inside a segment) and, when the
// file is read or written, by where its symbolic links lead.
//
// The link policy: a symbolic link inside a root that leads outside it is not
// followed, for reading or for writing, unless the root's owner allows it
// ({followlinks=yes} in a virtual folder's record). Links that stay inside the
// root are followed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qh {

class ConfinedPath {
 public:
  // The root itself.
  explicit ConfinedPath(std::string root, bool follow_links = false);

  // The path below the root named by relative ('/' or '\' separated, already
  // decoded). Empty and "." segments are skipped; nothing when a segment is
  // ".." or holds a NUL byte.
  std::optional<ConfinedPath> Join(std::string_view relative) const;

  const std::string& root() const { return root_; }
  const std::vector<std::string>& segments() const { return segments_; }
  // The file name: root, then the segments joined with '/'.
  std::string Full() const;
  // True when the file may be read or written under the link policy.
  bool MayUse() const;

 private:
  std::string root_;
  std::vector<std::string> segments_;
  bool follow_links_ = false;
};

// The file relative names under root, through ConfinedPath; empty (never to be
// used) when relative would leave root. A relative name that ends in '/' names
// a folder and keeps the '/'.
std::string ConfinedFile(const std::string& root, std::string_view relative);

// A file of a style: styles/<style>/<relative> under the program folder; empty
// when the style's name (from the settings) is not one folder of styles/.
std::string StyleFile(const std::string& style, std::string_view relative);

// True when path, its symbolic links resolved, lies within root (the root's own
// links resolved too). A path that does not exist yet is judged by the nearest
// folder above it that does.
bool ResolvesInside(const std::string& root, const std::string& path);

// Forgets the real paths of roots remembered by ResolvesInside (on reload,
// when folders may have been moved or relinked).
void ForgetResolvedRoots();

}  // namespace qh
