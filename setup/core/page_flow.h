// The pages of the basic configuration dialog and how Next and Back move
// between them when nothing stops them.
#pragma once

namespace qh::setup {

enum class Page { ChooseLanguage, FirstUser, WhyOnline, ConfigureLocal, ChooseName, Done, NetError, RemoveDns };

// The page after this one in the dialog's order; the network advice leads to
// the name page; the last pages have no next.
Page PageAfter(Page page);
// Back: the page before in the dialog's order; from the network advice back to
// the network page; the first page and the removal page stay where they are.
Page PageBefore(Page page);

}  // namespace qh::setup
