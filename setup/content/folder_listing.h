// One read of a folder's entries, with the identity of the folder itself, so
// that the scan reads each folder once and can tell folders apart by device
// and inode.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "setup/content/folder_flags.h"

namespace qh {

struct FolderListing {
  dev_t device = 0;                  // the file system the folder lies on
  ino_t inode = 0;                   // the folder's inode on that file system
  std::vector<FolderEntry> entries;  // every entry but "." and "..", in directory order

  // The file (not folder) among the entries named `name`: spelled exactly so,
  // else the first spelled so without regard to ASCII letter case. Empty when
  // there is none.
  std::optional<std::string> FindFile(const std::string& name) const;
  // The number of entries that are folders and the number that are not.
  int FolderCount() const;
  int FileCount() const;
};

// Opens a folder without following a link at its last component and returns
// its identity; the entries are read by ReadEntries. Empty when the path is not
// a folder or cannot be opened.
class OpenedFolder {
 public:
  explicit OpenedFolder(const std::string& path, bool follow_link = false);
  ~OpenedFolder();
  OpenedFolder(const OpenedFolder&) = delete;
  OpenedFolder& operator=(const OpenedFolder&) = delete;

  bool ok() const { return fd_ >= 0; }
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }
  // Reads every entry into a listing (consumes the open folder). A link's kind
  // is the kind of what it leads to; a link that leads nowhere is a file.
  FolderListing ReadEntries();

 private:
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// Opens and reads a folder in one step (links are followed for the folder
// itself: this is for a path the caller named). Empty when it cannot be read.
std::optional<FolderListing> ReadFolder(const std::string& path);

}  // namespace qh
