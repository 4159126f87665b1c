// The server's private folders (settings, messages, chat rooms, logs, state)
// are made or tightened at start, so that an install that copied them with
// open modes, or an older server that wrote them so, ends up owner-only.
#pragma once

#include <string>

namespace qh {

// Creates the missing ones owner-only and takes group and others' bits off the
// rest (see common/files/private_mode.h for a group the owner chose). Returns
// the one log line that says what changed, or "" when nothing did.
std::string MakeFoldersPrivate(const std::string& program_folder);

}  // namespace qh
