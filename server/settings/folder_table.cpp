#include "server/settings/folder_table.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "common/files/app_path.h"

namespace qh {

namespace {

constexpr std::string_view kNameField = "{virtual=";

// Every {virtual=} field of the record: a lookup by name matches any of
// them, as a search of the record text for "{virtual=name}" does.
std::vector<std::string_view> NamesOf(std::string_view record) {
  std::vector<std::string_view> names;
  for (size_t at = FindText(record, kNameField); at != std::string_view::npos;
       at = FindText(record, kNameField, at + 1)) {
    const size_t start = at + kNameField.size();
    const size_t end = record.find('}', start);
    if (end == std::string_view::npos) break;
    names.push_back(record.substr(start, end - start));
  }
  return names;
}

VirtualFolder Parse(const std::string& record) {
  VirtualFolder folder;
  folder.name = GetField(record, "virtual");
  folder.record = record;
  folder.kind = FolderKindOf(GetField(record, "type", "folder"));
  folder.rule = AccessRule::FromRecord(record);
  folder.directory = GetField(record, "directory");
  folder.index = GetField(record, "index");
  folder.follow_links = SameText(GetField(record, "followlinks", "no"), "yes");
  return folder;
}

std::string_view WithoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

HeldFolderPtr HeldFolder::Open(const std::string& folder) {
  auto held = std::make_shared<HeldFolder>();
  held->handle_ = FileHandle(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  char real[PATH_MAX];
  if (!held->handle_ || !::realpath(folder.c_str(), real)) return nullptr;
  struct stat st {};
  if (::fstat(held->fd(), &st) != 0) return nullptr;
  held->device_ = st.st_dev;
  held->inode_ = st.st_ino;
  held->name_ = WithoutTrailingSlashes(folder);
  held->real_ = real;
  if (held->real_.back() != '/') held->real_ += '/';
  // A change made before the watch was in place is caught by the look below,
  // one after it by the watch.
  RenamedFlag renamed = FolderNameWatch::Watch(held->name_);
  if (held->NameLeadsHere()) held->renamed_ = std::move(renamed);
  return held;
}

bool HeldFolder::NameLeadsHere() const {
  struct stat st {};
  return ::stat(name_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
}

bool HeldFolder::StillNamed() const {
  if (renamed_) return !renamed_->load(std::memory_order_relaxed);
  return NameLeadsHere();
}

bool HeldFolder::Names(std::string_view folder) const { return WithoutTrailingSlashes(folder) == name_; }

FolderKind FolderKindOf(std::string_view type) {
  if (type == "folder") return FolderKind::kPlain;
  if (type == "album") return FolderKind::kAlbum;
  if (type == "music") return FolderKind::kMusic;
  return FolderKind::kOther;
}

// A folder that does not exist yet is expanded when it is asked for, so that
// it is found as it is spelled on the disk once it is made.
std::string VirtualFolder::Root() const {
  return root_.empty() ? ExpandAppPath(directory + "\\") : root_;
}

FolderTable::FolderTable(RecordTable records) : records_(std::move(records)) {
  folders_.reserve(records_.size());
  for (const std::string& record : records_) {
    VirtualFolder folder = Parse(record);
    const std::string root = ExpandAppPath(folder.directory + "\\");
    if (FolderExists(root)) {
      folder.root_ = root;
      folder.held_ = HeldFolder::Open(root);
    }
    for (std::string_view name : NamesOf(record)) by_name_.try_emplace(AsciiLower(name), folders_.size());
    folders_.push_back(std::move(folder));
  }
}

const VirtualFolder* FolderTable::Find(std::string_view name) const {
  // A name with '}' cannot be stored, so it names no folder.
  if (name.find('}') != std::string_view::npos) return nullptr;
  const auto found = by_name_.find(AsciiLower(name));
  return found == by_name_.end() ? nullptr : &folders_[found->second];
}

// A table holds a handful of folders: a walk through them is as quick as a lookup.
const HeldFolderPtr* FolderTable::FindHeld(std::string_view root) const {
  for (const VirtualFolder& folder : folders_)
    if (folder.held_ && folder.held_->Names(root)) return &folder.held_;
  return nullptr;
}

const HeldFolder* FolderTable::HeldRoot(std::string_view root) const {
  const HeldFolderPtr* held = FindHeld(root);
  return held ? held->get() : nullptr;
}

HeldFolderPtr FolderTable::SharedRoot(std::string_view root) const {
  const HeldFolderPtr* held = FindHeld(root);
  return held ? *held : nullptr;
}

}  // namespace qh
