// Installing and removing the menu entries of the file managers, for the current
// user (XDG_DATA_HOME, XDG_CONFIG_HOME) or for every user (the first folder of
// XDG_DATA_DIRS and XDG_CONFIG_DIRS: /usr/local/share and /etc/xdg by default).
#pragma once

#include <string>
#include <vector>

namespace qh::shellext {

// What happened to one file manager's entry.
struct EntryOutcome {
  std::string file_manager;  // "Dolphin", "Files", "Nemo", "Thunar"
  std::string path;          // the file written, edited or removed
  bool ok = false;
  std::string message;       // what was done, or why not
};

// Where the entries go.
struct EntryFolders {
  std::string data;                 // holds kio/, nemo/, nautilus/
  std::string config;               // holds Thunar/
  std::vector<std::string> config_dirs;  // system config folders, Thunar's defaults
  bool system = false;
};

EntryFolders UserEntryFolders();
EntryFolders SystemEntryFolders();

// Writes every entry naming `program` (an absolute path) as the command.
std::vector<EntryOutcome> RegisterEntries(const EntryFolders& where, const std::string& program);
// Removes the entries written by RegisterEntries; the user's own stay.
std::vector<EntryOutcome> UnregisterEntries(const EntryFolders& where);

}  // namespace qh::shellext
