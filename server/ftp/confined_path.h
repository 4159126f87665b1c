// A file below an FTP folder: a trusted root folder (from the owner's settings)
// and the client's path split into checked names. Every file operation of the
// FTP engine goes through this type, so no client path reaches the file system
// as a plain string.
//
// Policy:
// - A client path is split at '/' and '\'; empty names and "." are dropped. A
//   ".." is refused outright: virtual paths are normalised before they are
//   mapped, so one that still holds ".." is an attempt to climb out. A NUL is
//   refused too. Nothing is percent-decoded: FTP has no such encoding, so
//   "%2e%2e%2f" is an ordinary (odd) file name that stays inside the folder.
// - Names are matched against the folder without regard to ASCII letter case
//   when the exact spelling is missing; new names keep the client's spelling.
// - Symbolic links below the root are followed only while they stay beneath
//   it: the kernel resolves the whole path with RESOLVE_BENEATH (openat2), which
//   refuses "..", absolute links and links that lead out, without a window
//   between check and use. Where openat2 is missing, every symbolic link below
//   the root is refused (each name is opened with O_NOFOLLOW).
// - Operations on a name in its folder (delete, make and remove folders,
//   rename) act on the parent folder's descriptor and the last name, so a link
//   there is removed or renamed itself and its target is never touched.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/http/reply.h"

namespace qh::ftp {

class ConfinedPath {
 public:
  // nullopt when a name of the relative path is "..", or it holds a NUL.
  static std::optional<ConfinedPath> Make(std::string root, std::string_view relative);

  const std::string& root() const { return root_; }
  const std::vector<std::string>& names() const { return names_; }
  // True for the root folder itself, which has no last name to delete or rename.
  bool IsRoot() const { return names_.empty(); }
  // The last name; empty for the root.
  std::string Leaf() const { return names_.empty() ? std::string() : names_.back(); }
  ConfinedPath Parent() const;
  // The same folder with one more checked name; nullopt when the name is not plain.
  std::optional<ConfinedPath> Child(std::string_view name) const;

  // Opens the path beneath the root with open(2) flags (O_CLOEXEC is added);
  // an empty handle with errno set when it cannot, or when it would leave the root.
  FileHandle Open(int flags, mode_t mode = 0) const;
  // The parent folder (opened as O_PATH) for the *at calls, and in leaf the
  // last name as stored: an existing entry's spelling when one matches without
  // regard to case, else the name as given. Empty for the root.
  FileHandle OpenParent(std::string& leaf) const;

 private:
  ConfinedPath(std::string root, std::vector<std::string> names)
      : root_(std::move(root)), names_(std::move(names)) {}
  // The names in their stored spelling (see OpenParent).
  std::vector<std::string> StoredNames() const;

  std::string root_;
  std::vector<std::string> names_;
};

// Makes every open take the fallback that walks name by name, as on a kernel
// without openat2 (for tests of that path).
void UseWalkingOpensOnly(bool on);

// True when a name can stand in a folder: not empty, ".", ".." or holding '/',
// '\' or NUL.
bool IsPlainName(std::string_view name);

}  // namespace qh::ftp
