/*
 * Builds the paging links of a list. PageLinks reads the start and count from a range such as
 * "20-10". From these it derives the previous and next arrow links and the index of the last shown
 * item, and PageNumbers writes up to eleven page numbers. Every link address comes from
 * PageAddress over the address-escaped base.
 */
#include "common/html/page_links.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "common/html/html_address.h"
#include "common/support/language.h"

namespace qh {

namespace {

// A non-negative decimal number that fits an int; anything else is unreadable.
std::optional<int> ReadCount(std::string_view text) {
  // More than ten digits cannot fit an int. Ten digits can still exceed INT_MAX, and the long long
  // holds such a value until the check below.
  if (text.empty() || text.size() > 10) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

std::string PageAddress(const std::string& base, long long start, int count) {
  return base + "plist." + std::to_string(start) + "-" + std::to_string(count);
}

std::string ArrowLink(const RecordTable& captions, const std::string& address, std::string_view image, std::string_view caption) {
  return "<A HREF=\"" + address + "\"><IMAGE SRC=\"/styles/" + std::string(image) +
         "\" border=\"0\" alt=\"" + LangText(captions, caption) + "\"></A>";
}

// Eleven numbers ending at the current page (fewer at the start of the list);
// the numbers past the last page are left out.
std::string PageNumbers(std::string_view prefix, const std::string& base, long long start,
                        int count, int total) {
  // Rounds up: a total of 95 with count 10 gives 10 pages. A total of 0 gives (-1)/10+1 = 1 page,
  // because integer division truncates toward zero.
  const long long pages = (static_cast<long long>(total) - 1) / count + 1;
  const long long current = start / count + 1;
  const long long first = std::max(current - 10, 1LL);
  std::string out;
  // With start 40, count 10 and total 95, current is 5 and first is 1. Pages 1 to 4 are links, 5
  // is plain and 6 to 10 are links; 11 exceeds pages and is left out.
  for (long long n = first; n <= first + 10; ++n) {
    if (n == current) {
      out += std::string(prefix) + "<font size = \"2\">" + std::to_string(n);
    } else if (n <= pages) {
      out += "<A HREF=\"" + PageAddress(base, (n - 1) * count, count) + "\">" +
             std::string(prefix) + std::to_string(n) + " <A>\r\n";
    }
  }
  return out;
}

}  // namespace

PageLinkSet PageLinks(const RecordTable& captions, std::string_view number_prefix, std::string_view base,
                      std::string_view range, int total) {
  total = std::max(total, 0);
  const size_t dash = range.find('-');
  const int start = ReadCount(range.substr(0, dash)).value_or(0);
  std::optional<int> count_read;
  if (dash != std::string_view::npos) count_read = ReadCount(range.substr(dash + 1));
  // For example, "20-abc" or "20-0" gives count = total. "20" alone has no dash, so the whole text
  // is the start.
  const int count = count_read.value_or(0) >= 1 ? *count_read : std::max(total, 1);

  const std::string address = EscapeAddress(base);
  // This is a long long because start can be INT_MAX, and start + count would overflow an int.
  const long long end = static_cast<long long>(start) + count;  // one past the last shown
  PageLinkSet links;
  links.start = start;
  if (start > 0) {
    // Clamped at 0, so start 5 with count 10 links back to plist.0-10.
    const long long before = std::max(static_cast<long long>(start) - count, 0LL);
    links.previous = ArrowLink(captions, PageAddress(address, before, count), "prev.gif", "en_Previous");
  }
  if (end < total) links.next = ArrowLink(captions, PageAddress(address, end, count), "next.gif", "en_Next");
  // One below end, capped at the list's last item: start 90, count 10 and total 95 give 94. An
  // empty list gives -1.
  links.last = static_cast<int>(std::min(end - 1, static_cast<long long>(total) - 1));
  links.numbers = PageNumbers(number_prefix, address, start, count, total);
  return links;
}

}  // namespace qh
