// A file below a root folder, named so that no client's name can leave it,
// and opened only through Open, which checks and opens in one step.
//
// The name: a root folder (trusted: from the owner's settings or the program)
// and checked segments. A relative name is split at '/' and '\'; empty
// segments and "." are dropped; a ".." or a NUL makes the name invalid.
// Nothing is percent-decoded here: the web side decodes before it joins.
//
// The open: the kernel resolves the segments beneath the root (openat2 with
// RESOLVE_BENEATH and RESOLVE_NO_MAGICLINKS), so a symbolic link is followed
// only while it stays inside the root, with no window between the check and
// the open: a link swapped in meanwhile fails the open. openat2 refuses every
// absolute link, and it is missing on old kernels (ENOSYS, or a sandbox's
// EPERM): then the same confinement is walked in user space, one name at a
// time with O_NOFOLLOW from folders held open, each link read and followed
// only while it stays inside (an absolute one must lead into the root's real
// path). The root itself may be a link.
// A folder's owner may let its links lead anywhere (LinkPolicy::kLeadAnywhere,
// {followlinks=yes} in a virtual folder's record); ".." stays refused.
//
// Letter case: stored names are matched without regard to ASCII case when the
// exact spelling is missing, one folder at a time inside the same confined
// walk, and the spelling found is the one opened. New names keep the spelling
// given.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/http/reply.h"

namespace qh {

enum class LinkPolicy {
  kStayInside,    // links are followed while they stay beneath the root
  kLeadAnywhere,  // the owner lets the folder's links lead anywhere
};

class ConfinedPath {
 public:
  // The root itself.
  explicit ConfinedPath(std::string root, LinkPolicy links = LinkPolicy::kStayInside);

  // root with the relative name below it; nullopt when a segment is ".." or
  // the name holds a NUL.
  static std::optional<ConfinedPath> Make(std::string root, std::string_view relative,
                                          LinkPolicy links = LinkPolicy::kStayInside);
  // The file full_name, which must be written below root (both as the program
  // built them); nullopt when it is not, or climbs out.
  static std::optional<ConfinedPath> Below(const std::string& root, std::string_view full_name,
                                           LinkPolicy links = LinkPolicy::kStayInside);

  // This path with relative below it; nullopt as for Make.
  std::optional<ConfinedPath> Join(std::string_view relative) const;
  // This folder with one more name; nullopt when the name is not plain.
  std::optional<ConfinedPath> Child(std::string_view name) const;
  // The folder above (the root stays the root).
  ConfinedPath Parent() const;

  const std::string& root() const { return root_; }
  const std::vector<std::string>& segments() const { return segments_; }
  LinkPolicy links() const { return links_; }
  // True for the root folder itself, which has no last name to delete or rename.
  bool IsRoot() const { return segments_.empty(); }
  // The last name as given; empty for the root.
  std::string Leaf() const { return segments_.empty() ? std::string() : segments_.back(); }
  // The file name as text: root, then the segments joined with '/'. For
  // messages, logs and type lookups; never opened by name.
  std::string Full() const;
  // The segments joined with '/' ("." for the root): the name beneath the root.
  std::string Relative() const;

  // Opens the file with open(2) flags (O_CLOEXEC is added); an empty handle
  // with errno set when it cannot be opened or would leave the root (EXDEV,
  // ELOOP). With O_CREAT an existing name of another letter case is the one
  // opened, so that O_EXCL sees it.
  FileHandle Open(int flags, mode_t mode = 0) const;
  // As Open, beneath root_fd: the root held open (O_PATH) by the caller, so
  // that the root's own name is not walked again.
  FileHandle OpenIn(int root_fd, int flags, mode_t mode = 0) const;
  // As OpenIn, in the spelling given only: no name of another letter case is
  // looked for (ENOENT then). Not for O_CREAT.
  FileHandle OpenExactIn(int root_fd, int flags) const;
  // As OpenExactIn where no symbolic link lies on the way: fails with ELOOP
  // at the first link (whatever the policy), and with ENOSYS where the kernel
  // cannot resolve beneath a folder by itself. What it opens was reached by
  // plain names alone, folder by folder. Not for O_CREAT.
  FileHandle OpenLinklessIn(int root_fd, int flags) const;
  // The parent folder (opened as O_PATH) for the *at calls, and in leaf the
  // last name as stored: an existing entry's spelling when one matches without
  // regard to case, else the name as given. Empty (errno EPERM) for the root.
  FileHandle OpenParent(std::string& leaf) const;
  // This name as stored: each name missing in its folder replaced by the
  // entry that matches it without regard to case, looked for through the same
  // confined walk as Open (a link that leads out is not followed to look).
  // The first name that matches nothing, and those after it, keep their spelling.
  ConfinedPath AsStored() const;

 private:
  std::string root_;
  std::vector<std::string> segments_;
  LinkPolicy links_ = LinkPolicy::kStayInside;
};

// Makes every open take the fallback that walks name by name, as on a kernel
// without openat2 (for tests of that path).
void UseWalkingOpensOnly(bool on);

// True when a name can stand in a folder: not empty, ".", ".." or holding '/',
// '\' or NUL.
bool IsPlainName(std::string_view name);

// The file relative names under root, as text; empty (never to be used) when
// relative would leave root. A relative name that ends in '/' names a folder
// and keeps the '/'.
std::string ConfinedFile(const std::string& root, std::string_view relative);

// A file of a style: styles/<style>/<relative> under the program folder; empty
// when the style's name (from the settings) is not one folder of styles/.
std::string StyleFile(const std::string& style, std::string_view relative);

// True when path, its symbolic links resolved, lies within root (the root's own
// links resolved too). A path that does not exist yet is judged by the nearest
// folder above it that does. For what is judged before it is made (thumbnails
// to store) or shown (links in listings); a file a client names is opened with
// ConfinedPath::Open instead.
bool ResolvesInside(const std::string& root, const std::string& path);

// Forgets the real paths of roots remembered by ResolvesInside (on reload,
// when folders may have been moved or relinked).
void ForgetResolvedRoots();

}  // namespace qh
