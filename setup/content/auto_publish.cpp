#include "setup/content/auto_publish.h"

#include "setup/content/local_mounts.h"

namespace qh {

namespace {

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The name without its last `count` characters (UTF-8 code points); empty
// when it has no more than that.
std::string WithoutLastCharacters(const std::string& name, int count) {
  size_t end = name.size();
  while (count > 0 && end > 0) {
    --end;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    --count;
  }
  return count > 0 ? std::string() : name.substr(0, end);
}

}  // namespace

std::string Finding::Text() const {
  switch (kind) {
    case FindingKind::Container:
      return "cr:" + path;
    case FindingKind::Pictures:
      return "pc: " + path;
    case FindingKind::Music:
      return "ms: " + path;
    case FindingKind::WebFolder:
      return "wf: " + path;
    case FindingKind::VideoLibrary:
      return "lb: " + path;
    case FindingKind::WebPage:
      return "wp: " + path;
  }
  return path;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

TAutoPublish::TAutoPublish(SystemPlaces places) : places_(std::move(places)) {}

void TAutoPublish::ClearResults() {
  findings_.clear();
  seen_.clear();
  for (auto* list : {&Libraries, &Albums, &MusicLibraries, &WebSites, &WebPages}) list->clear();
}

void TAutoPublish::ScanFixedDrives() {
  ScanRoots(LocalScanRoots());
}

void TAutoPublish::ScanRoots(const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    if (Cancelled()) return;
    ScanFolder(root);  // a root is never a container finding of its own
  }
}

unsigned TAutoPublish::ClassifyFolder(const std::string& folder) const {
  std::optional<FolderListing> listing = ReadFolder(folder);
  return listing ? ClassifyEntries(listing->entries) : 0;
}

bool TAutoPublish::ScanFolder(const std::string& path) {
  const std::string folder = WithoutTrailingSlash(path);
  if (!IsScannable(JoinPath(folder, ""))) return false;
  OpenedFolder opened(folder, /*follow_link=*/true);
  if (!opened.ok() || !seen_.insert({opened.device(), opened.inode()}).second) return false;
  const dev_t outer_device = device_;
  device_ = opened.device();
  FolderListing listing = opened.ReadEntries();
  if (control_) control_->CountFolder(folder);
  bool all_hits = ScanListing(folder, listing);
  device_ = outer_device;
  return all_hits;
}

// The folder's own entries are read once, here, for both the sub-folders'
// flags and the way down; the siblings a web page is looked for among are the
// listing already in hand.
bool TAutoPublish::ScanListing(const std::string& folder, const FolderListing& listing) {
  size_t hits = 0;
  for (const FolderEntry& entry : listing.entries) {
    if (Cancelled()) return false;
    // Links are not followed (they lead out of the tree, or to a folder the
    // scan meets on its own); hidden folders hold programs' data.
    if (!entry.is_folder || entry.is_link || IsHiddenName(entry.name)) continue;
    const std::string sub = JoinPath(folder, entry.name);
    OpenedFolder opened(sub);
    FolderListing sub_listing;
    const FolderListing* own = nullptr;
    if (opened.ok()) {
      if (opened.device() != device_) continue;  // another file system: scanned as its own root
      if (!seen_.insert({opened.device(), opened.inode()}).second)
        continue;  // a bind mount, seen already
      sub_listing = opened.ReadEntries();
      own = &sub_listing;
      if (control_) control_->CountFolder(sub);
    }
    const unsigned flags = ClassifyEntries(sub_listing.entries);
    if (RecordEntry(folder, entry.name, flags, listing, own)) {
      ++hits;
    } else if ((flags & HasSubfolder) && IsScannable(JoinPath(sub, "")) &&
               ScanListing(sub, sub_listing)) {
      ++hits;
      findings_.push_back({FindingKind::Container, sub});
    }
  }
  return hits == listing.entries.size() && !Cancelled();
}

bool TAutoPublish::RecordFolder(const std::string& path, unsigned flags) {
  const std::string folder = WithoutTrailingSlash(path);
  const std::string parent = FolderPart(folder);
  if (parent.empty() || parent == folder) return false;
  std::optional<FolderListing> parent_listing = ReadFolder(parent);
  if (!parent_listing) parent_listing.emplace();
  return RecordEntry(WithoutTrailingSlash(parent), folder.substr(parent.size()), flags,
                     *parent_listing, nullptr);
}

bool TAutoPublish::RecordEntry(const std::string& parent, const std::string& name, unsigned flags,
                               const FolderListing& parent_listing, const FolderListing* own) {
  const std::string folder = JoinPath(parent, name);
  // A page saved with its folder: "Holiday.htm" beside "Holiday_files", or
  // "Holiday_files.htm" beside it. A name of six characters or fewer has no
  // stem, and so no page of the second kind.
  const std::string stem = WithoutLastCharacters(name, 6);
  std::vector<std::string> page_names = {name + ".html", name + ".htm"};
  if (!stem.empty()) {
    page_names.push_back(stem + ".html");
    page_names.push_back(stem + ".htm");
  }
  for (const std::string& page : page_names) {
    if (std::optional<std::string> found = parent_listing.FindFile(page)) {
      findings_.push_back({FindingKind::WebPage, JoinPath(parent, *found)});
      return true;
    }
  }
  FindingKind kind;
  if (flags & MostlyPictures)
    kind = FindingKind::Pictures;
  else if (flags & MostlyMusic)
    kind = FindingKind::Music;
  else if (flags & HasIndexPage)
    kind = FindingKind::WebFolder;
  else if ((flags & AllVideo) && !(flags & HasOtherFile))
    kind = FindingKind::VideoLibrary;
  else
    return false;
  Finding finding{kind, folder};
  if (own) {
    finding.folders = own->FolderCount();
    finding.files = static_cast<int>(own->entries.size()) - finding.folders;
  }
  findings_.push_back(std::move(finding));
  return true;
}

}  // namespace qh
