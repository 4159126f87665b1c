// From raw findings to the five result lists.
#include "setup/content/auto_publish.h"

namespace qh {

namespace {

// True when the path is the container or lies below it.
bool LiesInContainer(const std::string& path, const std::string& container) {
  if (path.compare(0, container.size(), container) != 0) return false;
  return path.size() == container.size() || container.back() == '/' ||
         path[container.size()] == '/';
}

}  // namespace

bool TAutoPublish::LargeEnoughCounts(const std::string& folder, int files, int folders) const {
  if (!IsScannable(JoinPath(folder, ""))) return false;
  return files + 5 * folders > 5 * MinimumSize;
}

bool TAutoPublish::IsLargeEnough(const std::string& folder) const {
  if (!IsScannable(JoinPath(folder, ""))) return false;
  std::optional<FolderListing> listing = ReadFolder(folder);
  if (!listing) return LargeEnoughCounts(folder, 0, 0);
  const int folders = listing->FolderCount();
  return LargeEnoughCounts(folder, static_cast<int>(listing->entries.size()) - folders, folders);
}

bool TAutoPublish::IsLargeEnough(const Finding& finding) const {
  if (finding.files < 0) return IsLargeEnough(finding.path);
  return LargeEnoughCounts(finding.path, finding.files, finding.folders);
}

// The scan adds a container after everything found inside it, so walking the
// findings backwards meets each container first; it then stands for all that
// lies inside it, which is not published one by one. A container of albums
// only is an album, of music folders only a music library, anything else a
// library.
void TAutoPublish::SortResults() {
  for (auto* list : {&Libraries, &Albums, &MusicLibraries, &WebSites, &WebPages}) list->clear();
  std::string container;  // the open container; empty when none is open
  bool only_albums = false, only_music = false;
  auto close_container = [&] {
    if (only_albums && !only_music)
      Albums.push_back(container);
    else if (only_music && !only_albums)
      MusicLibraries.push_back(container);
    else
      Libraries.push_back(container);
    container.clear();
  };
  for (auto it = findings_.rbegin(); it != findings_.rend(); ++it) {
    const Finding& f = *it;
    if (!container.empty() && LiesInContainer(f.path, container)) {
      if (f.kind != FindingKind::Container) {
        if (f.kind != FindingKind::Pictures) only_albums = false;
        if (f.kind != FindingKind::Music) only_music = false;
      }
      continue;
    }
    if (!container.empty()) close_container();
    switch (f.kind) {
      case FindingKind::Container:
        container = f.path;
        only_albums = only_music = true;
        break;
      case FindingKind::Pictures:
        if (IsLargeEnough(f)) Albums.push_back(f.path);
        break;
      case FindingKind::Music:
        if (IsLargeEnough(f)) MusicLibraries.push_back(f.path);
        break;
      case FindingKind::VideoLibrary:
        Libraries.push_back(f.path);
        break;
      case FindingKind::WebPage:
        WebPages.push_back(f.path);
        break;
      case FindingKind::WebFolder:
        if (IsLargeEnough(f)) WebSites.push_back(f.path);
        break;
    }
  }
  if (!container.empty()) close_container();
}

}  // namespace qh
