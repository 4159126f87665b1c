// The content wizard's pages and how Next, Back and the way to the menu move
// between them. Plain rules, apart from the window, so that tests drive them.
#pragma once

#include <string>
#include <vector>

namespace qh::setup {

// In the window's order; no tabs are shown.
enum class WizardPage {
  ChooseMenu,
  StyleSelect,
  WelcomeMsgForm,
  WelcomeDescForm,
  SelectContent,
  AddPhotos,
  HomePage,
  DoSearch,
  SearchResults,
  NetworkCheck,
};

// What Next asks of the window on a page.
enum class NextStep {
  Nothing,
  ShowPage,         // show NextMove::page (reading the texts it edits first)
  Search,           // run the content search
  PublishFindings,  // publish every finding
  GoMenu,           // the menu rule
};

struct NextMove {
  NextStep step = NextStep::Nothing;
  WizardPage page = WizardPage::ChooseMenu;
};

NextMove NextFrom(WizardPage page);
// Back: DoSearch stays; results and the hand-picked page go to SelectContent;
// the style page, the menu, SelectContent and the network check go to the menu;
// every other page to the one before it in the window's order.
WizardPage BackFrom(WizardPage page);
// The menu rule: during an installation (first argument exactly "-i") the
// results and the home page lead on to the style page, so that an installation
// runs content, home page, style and the welcome texts before the menu.
WizardPage MenuFrom(WizardPage page, bool installing);
// The page the wizard opens on.
WizardPage FirstPage(bool installing);

// The object name of a page (its name in the window and in screenshots).
std::string PageName(WizardPage page);
std::vector<WizardPage> AllPages();

}  // namespace qh::setup
