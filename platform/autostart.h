// Autostart entries: XDG desktop entries that a desktop session starts at
// log-in, the counterpart of a machine-wide "run at start" list.
//
// Machine-wide entries live in /etc/xdg/autostart, a user's own in
// $XDG_CONFIG_HOME/autostart (or ~/.config/autostart); $QH_AUTOSTART_DIR,
// when set, replaces both (tests). Each is <name>.desktop, its Exec line the
// command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qh::platform {

// Whose entries: the machine's (every user's session) or the current user's.
enum class AutostartScope { Machine, User };

// The folder that holds the entries.
std::string AutostartFolder(AutostartScope scope = AutostartScope::Machine);

// Writes the entry <name>.desktop that runs the program with its arguments;
// false on failure or when the name or an argument holds a control byte.
bool WriteAutostartEntry(const std::string& name, const std::vector<std::string>& argv,
                         AutostartScope scope = AutostartScope::Machine);

// The command line of the entry (its arguments joined by spaces, as written),
// or nothing when there is none.
std::optional<std::string> ReadAutostartEntry(const std::string& name,
                                              AutostartScope scope = AutostartScope::Machine);

// Removes the entry; true when it is gone afterwards.
bool DeleteAutostartEntry(const std::string& name, AutostartScope scope = AutostartScope::Machine);

}  // namespace qh::platform
