/*
 * Computes the wizard's choice lists and what each stores: style names from a folder listing, the
 * finder's minimum size per depth item, home page choices and the fixed tour stops. Home page
 * choices are built from the same names DetectedFolders gives web sites and pages. Nothing keeps
 * state; each call reads its inputs afresh.
 */
#include "setup/wizard/wizard_choices.h"

#include <dirent.h>

#include <algorithm>

#include "common/records/records.h"
#include "setup/content/auto_publish.h"
#include "setup/wizard/virtual_folders.h"

namespace qh::setup {

std::vector<std::string> StyleNames(const std::string& program_folder) {
  std::vector<std::string> names;
  // program_folder must end with a separator; a missing folder gives an empty list.
  DIR* dir = ::opendir((program_folder + "styles").c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = AsciiLower(entry->d_name);
    // compare with length 4 also handles shorter names, which simply do not match.
    if (name.empty() || name[0] == '.' || name.compare(0, 4, "tmp.") == 0) continue;
    names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  // Lower-casing can make two entries equal, such as "Blue" and "blue"; sorting and then unique
  // keeps one.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

int MinimumSizeForDepth(int item) {
  switch (item) {
    case 1: return 6;
    case 2: return 1;
    // Item 0, the hand-picked item 3 and any other value give 2.
    default: return 2;
  }
}

std::string CountText(size_t count, const std::string& text) {
  return std::to_string(count) + " " + text;
}

std::vector<std::string> HomePageChoices(const TAutoPublish& finder) {
  std::vector<std::string> choices{kDefaultHomePage};
  // The names under which the findings were published.
  for (const std::string& site : finder.WebSites)
    choices.push_back(ProtectedName(LastComponent(site), FolderType::Folder));
  // Pages use ProtectedName with type Folder, as DetectedFolders does, so each choice equals the
  // published virtual name.
  for (const std::string& page : finder.WebPages)
    choices.push_back(ProtectedName(LastComponent(page), FolderType::Folder));
  return choices;
}

int HomePageIndex(const std::vector<std::string>& choices, const std::string& homefolder) {
  // The search starts at 1, so the default entry is never matched by name; an empty homefolder
  // selects it through the fallback.
  for (size_t i = 1; i < choices.size(); ++i)
    if (choices[i] == homefolder) return static_cast<int>(i);
  return 0;
}

HomePageSetting HomePageFor(int index, const std::string& name, bool banner_checked) {
  // Index 0 or below is the default page and ignores both name and the banner box.
  if (index <= 0) return {"", "show"};
  return {name, banner_checked ? "show" : "hide"};
}

const std::vector<TourStop>& TourStops() {
  // Each stop pairs a language key with a path below the site root; the list order is the tour's
  // order.
  static const std::vector<TourStop> kStops = {{"en_tour_user", "/usr/index.html"},
                                               {"en_tour_Manager", "/cmd/index.html"},
                                               {"en_tour_note", "/msg/index"},
                                               {"en_tour_chat", "/rooms/index.html"}};
  return kStops;
}

}  // namespace qh::setup
