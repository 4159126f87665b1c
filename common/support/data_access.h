// Whether the running user may use a program folder's data, and what to tell
// a user who may not. An installation that keeps its data for the members of
// the server's group (the packaged one) refuses everybody else at the folder's
// door; the desktop programs then say how to join instead of failing on the
// first file they cannot read.
#pragma once

#include <optional>
#include <string>

namespace qh {

// Nothing when the program folder's settings can be read; otherwise the text
// for the user: the group to join and the command that adds them to it.
std::optional<std::string> DataAccessRefusal(const std::string& program_folder);

}  // namespace qh
