// The times stored in user records, and a clock that tests can set.
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace qh {

// The present time; tests replace it (nullptr restores the real clock).
std::time_t CurrentTime();
void SetCurrentTimeSource(std::function<std::time_t()> source);

// "dd mmm yyyy hh:nn:ss" in local time, for display.
std::string DisplayTime(std::time_t t);
// "yyyymmddhhnnss" in local time, compared as text.
std::string CompareTime(std::time_t t);

}  // namespace qh
