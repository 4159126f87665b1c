// The files of a held folder kept open between requests, so that asking
// again for the same file costs neither an open nor a close.
//
// A file is kept only where a change to what its name leads to cannot pass
// unseen: a regular file reached from the held folder by plain names alone
// (no symbolic link on the way), each folder on the way and the file's own
// entry watched (FolderNameWatch::WatchEntries), and each name found, once
// the watches were in place, to lead still to the folder or file opened. It
// is handed out again while nothing watched has changed (an entry made,
// removed, moved or its attributes changed, a chmod among them; a queue of
// changes that overflowed drops everything), and while its name, looked at
// on each use (one fstatat from the held folder, not following a link at
// its end), still leads to the very file and its status changed in nothing
// but its contents (a chmod, a chown, a rename or a new link changes its
// ctime, not its mtime). Anything else drops it, and a fresh open judges
// the name. That look is the one its answer reads its length and time from
// (FileHandle::checked_status), so a kept file costs one system call where
// an open costs three (open, fstat, close).
//
// The look at the name does not wait for the watch: a request read straight
// after an answer (the event loop reads ahead before it waits) can come
// before the loop has read a change made just before it. Only a folder on
// the way swapped for a link to the place it was moved to, out of the held
// folder, is then seen by the watch alone, once read: until then the same
// file is answered as a moment before.
//
// Bounded: the process keeps at most Limit() files (SetLimit, from the
// descriptor budget; none until set), one folder at most half of them; the
// folder's least recently used file goes first. The files are closed with
// their folder, so a disk is never kept busy longer than the folder is held.
//
// A folder's files are used on the request thread only.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/http/reply.h"
#include "server/settings/folder_name_watch.h"

namespace qh {

class KeptFiles {
 public:
  KeptFiles() = default;
  ~KeptFiles() { Clear(); }
  KeptFiles(const KeptFiles&) = delete;
  KeptFiles& operator=(const KeptFiles&) = delete;

  // The file kept under relative (the names beneath the folder open on
  // folder_fd, joined with '/'), checked now and shared; an empty handle when
  // none is kept or the one kept may no longer be what the name leads to (it
  // is dropped then).
  FileHandle Find(int folder_fd, const std::string& relative);
  // Keeps file, just opened beneath folder_fd by the plain names of relative
  // (no link on the way: ConfinedPath::OpenLinklessIn), when it can be
  // watched; returns the handle to answer with: a shared one when kept,
  // else file itself.
  FileHandle Keep(int folder_fd, const std::vector<std::string>& names, const std::string& relative,
                  FileHandle file);
  // Closes every file kept here (those still being sent stay open until sent).
  void Clear();

  // The bound on the files the process keeps; 0 keeps none.
  static void SetLimit(std::size_t files);
  static std::size_t Limit();
  // The files the process keeps now.
  static std::size_t Count();

 private:
  struct Kept {
    FileHandle file;
    struct stat status {};  // as last checked
    RenamedFlag changed;    // raised by the watch
    std::uint64_t last_used = 0;
  };

  void Drop(std::unordered_map<std::string, std::shared_ptr<Kept>>::iterator kept);
  // Makes room for one more file; false when this folder may keep no more
  // and has nothing to give up.
  bool MakeRoom();

  std::unordered_map<std::string, std::shared_ptr<Kept>> files_;
  std::uint64_t uses_ = 0;
};

}  // namespace qh
