/*
 * Encodes the wizard's navigation as pure functions over WizardPage, whose enumerator order
 * matches the window's page order. NextFrom says whether Next shows a page or asks the window to
 * search, publish or apply the menu rule. BackFrom, MenuFrom and FirstPage return target pages.
 * PageName and AllPages rely on the enum values running from 0 to NetworkCheck without gaps.
 */
#include "setup/wizard/wizard_pages.h"

namespace qh::setup {

NextMove NextFrom(WizardPage page) {
  switch (page) {
    case WizardPage::StyleSelect: return {NextStep::ShowPage, WizardPage::WelcomeMsgForm};
    case WizardPage::WelcomeMsgForm: return {NextStep::ShowPage, WizardPage::WelcomeDescForm};
    case WizardPage::WelcomeDescForm: return {NextStep::ShowPage, WizardPage::ChooseMenu};
    // Pages that trigger an action return their own page alongside the step.
    case WizardPage::SelectContent: return {NextStep::Search, page};
    case WizardPage::SearchResults: return {NextStep::PublishFindings, page};
    case WizardPage::AddPhotos: return {NextStep::ShowPage, WizardPage::SelectContent};
    case WizardPage::HomePage: return {NextStep::GoMenu, page};
    // ChooseMenu, DoSearch and NetworkCheck have no Next move.
    default: return {NextStep::Nothing, page};
  }
}

WizardPage BackFrom(WizardPage page) {
  switch (page) {
    case WizardPage::DoSearch: return page;
    case WizardPage::SearchResults:
    case WizardPage::AddPhotos: return WizardPage::SelectContent;
    case WizardPage::StyleSelect:
    case WizardPage::ChooseMenu:
    case WizardPage::SelectContent:
    case WizardPage::NetworkCheck: return WizardPage::ChooseMenu;
    // Only WelcomeMsgForm, WelcomeDescForm and HomePage reach this; for example, HomePage (6) goes
    // back to AddPhotos (5).
    default: return static_cast<WizardPage>(static_cast<int>(page) - 1);
  }
}

WizardPage MenuFrom(WizardPage page, bool installing) {
  if (installing && (page == WizardPage::SearchResults || page == WizardPage::HomePage))
    return WizardPage::StyleSelect;
  return WizardPage::ChooseMenu;
}

WizardPage FirstPage(bool installing) {
  return installing ? WizardPage::SelectContent : WizardPage::ChooseMenu;
}

std::string PageName(WizardPage page) {
  static const char* const kNames[] = {"ChooseMenu",    "styleselect", "WelcomeMsgForm",
                                       "WelcomeDescForm", "SelectContent", "addphotos",
                                       "homepage",      "DoSearch",    "searchresults",
                                       "networkcheck"};
  // The array is indexed by enumerator value, so kNames must stay in enum order: AddPhotos (5) is
  // "addphotos".
  return kNames[static_cast<int>(page)];
}

std::vector<WizardPage> AllPages() {
  std::vector<WizardPage> pages;
  // Relies on NetworkCheck being the last enumerator.
  for (int i = 0; i <= static_cast<int>(WizardPage::NetworkCheck); ++i)
    pages.push_back(static_cast<WizardPage>(i));
  return pages;
}

}  // namespace qh::setup
