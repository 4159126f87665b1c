// Who has been active lately: users whose stored time lies within a window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/records/records.h"

namespace qh {

// The `user` names, in table order, of the records whose time field
// ("yyyymmddhhnnss", local time) is later than `seconds` before CurrentTime().
// The times are compared as texts; a record without the field never counts.
std::vector<std::string> UsersActiveWithin(const RecordTable& users, std::string_view time_field,
                                           int seconds);

}  // namespace qh
