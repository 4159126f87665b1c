// The file operations of WebDAV on a published folder. Names from requests
// reach the file system only through ConfinedPath (Open, OpenParent); what
// lies below is walked, created and renamed relative to folder descriptors
// held open (openat, mkdirat, renameat, unlinkat), links never followed.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "server/folders/confined_path.h"

namespace qh {

// Temporary files of uploads and copies begin with this; listings leave them out.
inline constexpr std::string_view kPartialPrefix = ".qhdav-";

// The file or folder's status; nullopt (errno set) when it does not exist or
// cannot be reached inside its folder.
std::optional<struct stat> StatConfined(const ConfinedPath& path);

struct FolderEntry {
  std::string name;
  struct stat status;
};

// The entries of a folder that can be reached inside it (a link that leads out
// is left out), without ".", "..", temporaries and thumbnails.
std::vector<FolderEntry> ListConfined(const ConfinedPath& folder);

// A place to create or replace a name: its folder held open and the name as
// stored there.
struct NamePlace {
  FileHandle folder;
  std::string leaf;
  explicit operator bool() const { return static_cast<bool>(folder); }
};
NamePlace PlaceOf(const ConfinedPath& path);

// A new file written under a temporary name beside its final one and given
// that name only when whole (Commit); dropped unless committed.
class PartialFile {
 public:
  PartialFile() = default;
  PartialFile(PartialFile&&) = default;
  PartialFile& operator=(PartialFile&&) = default;
  ~PartialFile();
  // false (errno set) when the temporary cannot be made.
  bool Create(NamePlace place);
  bool Write(std::string_view bytes);
  // Syncs and renames over the final name (a file there is replaced, keeping
  // its permission bits); false with errno on failure, and nothing renamed.
  bool Commit();
  int fd() const { return file_.get(); }

 private:
  NamePlace place_;
  std::string temporary_;
  FileHandle file_;
};

// 0 or an errno. Removes a file, or a folder with everything in it.
int RemoveName(const NamePlace& place);
// 0 or an errno. Copies the file or folder tree from to the name at (which
// must not exist for a folder); links inside are not copied.
int CopyName(const NamePlace& from, const NamePlace& to);
// 0 or an errno. Renames, replacing a file (not a folder) at the destination;
// across file systems a copy and removal.
int MoveName(const NamePlace& from, const NamePlace& to);

}  // namespace qh
