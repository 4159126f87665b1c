// The plug-in's clock: times stored in records and shown in chat lines, in
// local time. Tests set the present time.
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace qh::rooms {

// The present time; a test may replace the source (nullptr restores the real clock).
std::time_t Now();
void SetClockSource(std::function<std::time_t()> source);

// "yyyymmddhhnnss", compared as text.
std::string RecordTime(std::time_t t);
// "hh:mm", shown after each chat line.
std::string ClockTime(std::time_t t);

}  // namespace qh::rooms
