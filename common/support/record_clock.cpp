/*
 * Supplies the time that records store, from a source tests can replace, and formats it in local
 * time. CurrentTime asks the installed source or else the system clock, and every formatter goes
 * through LocalTime, which uses localtime_r.
 */
#include "common/support/record_clock.h"

#include <cstdio>

namespace qh {

namespace {

std::function<std::time_t()>& Source() {
  static std::function<std::time_t()> source;
  return source;
}

}  // namespace

std::time_t CurrentTime() { return Source() ? Source()() : std::time(nullptr); }

void SetCurrentTimeSource(std::function<std::time_t()> source) { Source() = std::move(source); }

struct tm LocalTime(std::time_t t) {
  struct tm tm {};
  localtime_r(&t, &tm);
  return tm;
}

std::string CompareTime(std::time_t t) {
  const struct tm tm = LocalTime(t);
  char buf[64];
  // Fixed-width, zero-padded fields make text order match time order.
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string ClockTime(std::time_t t) {
  const struct tm tm = LocalTime(t);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
  return buf;
}

}  // namespace qh
