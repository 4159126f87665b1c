// Autostart entries: XDG desktop entries that a desktop session starts at
// log-in, the counterpart of a machine-wide "run at start" list.
//
// Machine-wide entries live in $QH_AUTOSTART_DIR when set (tests), else in
// /etc/xdg/autostart; each is <name>.desktop, its Exec line the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qh::platform {

// The folder that holds the entries.
std::string AutostartFolder();

// Writes the entry <name>.desktop that runs the program with its arguments;
// false on failure or when an argument holds a line break.
bool WriteAutostartEntry(const std::string& name, const std::vector<std::string>& argv);

// The command line of the entry (its arguments joined by spaces, as written),
// or nothing when there is none.
std::optional<std::string> ReadAutostartEntry(const std::string& name);

// Removes the entry; true when it is gone afterwards.
bool DeleteAutostartEntry(const std::string& name);

}  // namespace qh::platform
