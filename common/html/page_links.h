// Previous, next and page-number links of a paged list.
//
// A page of a list is addressed as base + "plist.<start>-<count>": start is the
// index of the first item shown (from 0), count the number of items per page.
#pragma once

#include <string>
#include <string_view>

#include "common/records/records.h"

namespace qh {

struct PageLinkSet {
  std::string numbers;   // the page-number links, the current page as plain text
  std::string previous;  // link to the page before, empty on the first page
  std::string next;      // link to the page after, empty on the last page
  int last = 0;          // index of the last item shown (-1 for an empty list)
  int start = 0;         // index of the first item shown
};

// The links for the page that range ("<start>-<count>") names in a list of total
// items. An unreadable start counts as 0; an unreadable count, or one below 1,
// makes one page of everything (count = total, or 1 for an empty list). The
// base address is address-escaped; the number prefix is inserted as given; the
// arrows' captions come from the language table given.
PageLinkSet PageLinks(const RecordTable& captions, std::string_view number_prefix,
                      std::string_view base, std::string_view range, int total);

}  // namespace qh
