/*
 * Formats a stored time as local time for display, with English month abbreviations.
 */
#include "server/users/user_times.h"

#include <cstdio>

namespace qh {

std::string DisplayTime(std::time_t t) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  struct tm tm = LocalTime(t);
  char buf[64];
  // tm_mon runs 0 to 11 and so indexes kMonths directly, while tm_year counts years since 1900.
  std::snprintf(buf, sizeof buf, "%02d %s %04d %02d:%02d:%02d", tm.tm_mday, kMonths[tm.tm_mon],
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace qh
