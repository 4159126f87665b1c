// The virtual folders as parsed records: read once when the table is loaded
// or replaced, then found by name without reading record text again.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/records/records.h"
#include "server/access/access_rule.h"
#include "server/http/reply.h"
#include "server/settings/folder_name_watch.h"
#include "server/settings/kept_files.h"

namespace qh {

// What a resolved request's folder is, and so which pages answer it.
enum class FolderKind { kPlain, kAlbum, kMusic, kOther, kPlugin };

// The folder kind for a virtual folder's type field.
FolderKind FolderKindOf(std::string_view type);

// A folder held open (O_PATH) from one load of the tables to the next, so
// that a request's file is opened beneath it in one step, with no descriptor
// of the folder to open and close for each request. One that was missing at
// load is not held.
class HeldFolder {
 public:
  // Nothing when folder (a file name, '/' at its end or not) cannot be opened.
  static std::shared_ptr<const HeldFolder> Open(const std::string& folder);

  int fd() const { return handle_.get(); }
  // True when folder names this one ('/' at its end or not).
  bool Names(std::string_view folder) const;
  // Its real path as it was when opened, with a '/' at its end.
  const std::string& real() const { return real_; }
  // True while its name still leads to the folder held: a folder (or the
  // link that names it) moved, removed or replaced since the load is then
  // looked up by name again, not served from where it was. Where the way to
  // it is watched (FolderNameWatch) this costs no system call; once a change
  // is seen it stays false until the next load holds the folder afresh.
  bool StillNamed() const;
  // Its files kept open between requests (request thread only).
  KeptFiles& kept_files() const { return kept_files_; }

 private:
  bool NameLeadsHere() const;

  std::string name_;  // as named, without a '/' at its end
  std::string real_;
  FileHandle handle_;
  RenamedFlag renamed_;  // nullptr: the name is looked at on each call
  dev_t device_ = 0;
  ino_t inode_ = 0;
  mutable KeptFiles kept_files_;  // closed with the folder
};

using HeldFolderPtr = std::shared_ptr<const HeldFolder>;

struct VirtualFolder {
  std::string name;       // as stored in its {virtual=} field
  std::string record;     // the stored record
  FolderKind kind = FolderKind::kPlain;
  AccessRule rule;        // who may reach it
  std::string directory;  // the directory field as stored
  std::string index;      // the index field: the document of the folder itself
  bool follow_links = false;  // {followlinks=yes}: its links may lead outside it

  // The directory as a file name with a trailing '/' (ExpandAppPath).
  std::string Root() const;

 private:
  friend class FolderTable;
  std::string root_;  // expanded when the table was made, if the folder existed then
  HeldFolderPtr held_;  // root_ held open
};

class FolderTable {
 public:
  FolderTable() = default;
  explicit FolderTable(RecordTable records);

  const RecordTable& records() const { return records_; }
  // The first folder holding {virtual=name} (ASCII case ignored); nullptr when none.
  const VirtualFolder* Find(std::string_view name) const;
  // The root of one of the folders, held open since the table was made;
  // nullptr when root names none of them or it was missing then.
  const HeldFolder* HeldRoot(std::string_view root) const;
  // The same as shared, for a holder that outlives the table.
  HeldFolderPtr SharedRoot(std::string_view root) const;

 private:
  const HeldFolderPtr* FindHeld(std::string_view root) const;

  RecordTable records_;
  std::vector<VirtualFolder> folders_;
  std::unordered_map<std::string, size_t> by_name_;  // lower-cased name: index in folders_
};

using FolderTableSnapshot = std::shared_ptr<const FolderTable>;

}  // namespace qh
