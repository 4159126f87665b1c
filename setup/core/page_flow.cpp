/*
 * Maps each wizard page to the page Next or Back leads to. PageAfter and PageBefore are separate
 * lookups, and a page with nowhere to go returns itself.
 */
#include "setup/core/page_flow.h"

namespace qh::setup {

Page PageAfter(Page page) {
  switch (page) {
    case Page::ChooseLanguage: return Page::FirstUser;
    case Page::FirstUser: return Page::WhyOnline;
    case Page::WhyOnline: return Page::ConfigureLocal;
    case Page::ConfigureLocal: return Page::ChooseName;
    case Page::ChooseName: return Page::Done;
    // The network advice page sits outside the straight order: Next from it goes on to ChooseName,
    // while Back returns to ConfigureLocal.
    case Page::NetError: return Page::ChooseName;
    case Page::Done:
    case Page::RemoveDns: return page;
  }
  // Reached only by a value outside the listed pages, which then stays where it is.
  return page;
}

Page PageBefore(Page page) {
  switch (page) {
    case Page::ChooseLanguage: return page;
    case Page::FirstUser: return Page::ChooseLanguage;
    case Page::WhyOnline: return Page::FirstUser;
    case Page::ConfigureLocal: return Page::WhyOnline;
    case Page::ChooseName: return Page::ConfigureLocal;
    case Page::Done: return Page::ChooseName;
    case Page::NetError: return Page::ConfigureLocal;
    case Page::RemoveDns: return page;
  }
  return page;
}

}  // namespace qh::setup
