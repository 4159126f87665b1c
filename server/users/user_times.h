// The times stored in user records, and a clock that tests can set.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "common/support/record_clock.h"

namespace qh {

// "dd mmm yyyy hh:nn:ss" in local time, for display.
std::string DisplayTime(std::time_t t);

}  // namespace qh
