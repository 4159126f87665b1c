// The choices the wizard's pages offer and what each choice stores: the
// styles, the search depth, the result counts, the home page, the tour.
#pragma once

#include <string>
#include <vector>

namespace qh {
class TAutoPublish;
}

namespace qh::setup {

// The names, lower-cased and sorted, of the entries of <program folder>styles/,
// without hidden names and names beginning with "tmp.".
std::vector<std::string> StyleNames(const std::string& program_folder);

// The search depth items: item 3 means "choose the folders by hand".
inline constexpr int kHandPickedDepth = 3;
// The finder's MinimumSize for a depth item: 2 for item 0, 6 for 1, 1 for 2.
int MinimumSizeForDepth(int item);

// "<count> <text>", as each result count label shows it.
std::string CountText(size_t count, const std::string& text);

// The home page choices: "Use Default Page", then the names of the web sites
// and of the web pages found.
inline constexpr char kDefaultHomePage[] = "Use Default Page";
std::vector<std::string> HomePageChoices(const TAutoPublish& finder);
// The item to select: the one equal to the current home folder, else the first.
int HomePageIndex(const std::vector<std::string>& choices, const std::string& homefolder);

// What the home page choice stores.
struct HomePageSetting {
  std::string homefolder;
  std::string loginbanner;  // "show" or "hide"
};
// The default page stores an empty home folder and "show", whatever the box says.
HomePageSetting HomePageFor(int index, const std::string& name, bool banner_checked);

// A stop of the tour: the language key of its note and its address below the site.
struct TourStop {
  std::string text_key;
  std::string path;
};
const std::vector<TourStop>& TourStops();

}  // namespace qh::setup
