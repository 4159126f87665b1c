#include "server/users/user_times.h"

#include <cstdio>

namespace qh {

namespace {

std::function<std::time_t()>& Source() {
  static std::function<std::time_t()> source;
  return source;
}

struct tm Local(std::time_t t) {
  struct tm tm {};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

std::time_t CurrentTime() { return Source() ? Source()() : std::time(nullptr); }

void SetCurrentTimeSource(std::function<std::time_t()> source) { Source() = std::move(source); }

std::string DisplayTime(std::time_t t) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  struct tm tm = Local(t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d %s %04d %02d:%02d:%02d", tm.tm_mday, kMonths[tm.tm_mon],
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string CompareTime(std::time_t t) {
  struct tm tm = Local(t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace qh
