// The present time as the server and the plug-ins store it in records, and a
// clock that tests can set. Each program (and each plug-in library) has a
// clock of its own.
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace qh {

// The present time; tests replace it (nullptr restores the real clock).
std::time_t CurrentTime();
void SetCurrentTimeSource(std::function<std::time_t()> source);

// The local time of t, broken down.
struct tm LocalTime(std::time_t t);
// "yyyymmddhhnnss" in local time, compared as text.
std::string CompareTime(std::time_t t);
// "hh:mm" in local time.
std::string ClockTime(std::time_t t);

}  // namespace qh
