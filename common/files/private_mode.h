// Modes of private files: the settings, messages, chat logs, request logs and
// records of the server are for its own account only.
//
// A folder decides for what lies in it. A file is never made more open than
// its folder: where the folder denies others, so does the file; where it
// denies its group, so does the file. The owner lets a group read a private
// folder by setting the folder's set-group-ID bit (chmod 2750): then folders
// keep group read and search, files keep group read (0640), and new files
// take the folder's group.
#pragma once

#include <sys/types.h>

#include <string>

namespace qh {

// The mode a new file in folder gets from the wanted one (e.g. 0644): the
// group bits kept only when the folder lets its group in, the others' bits
// only when it lets others in. A folder that cannot be read gives owner only.
mode_t ModeWithinFolder(const std::string& folder, mode_t wanted);

// Creates folder and its missing parents, each no more open than the folder
// it is made in (0755 below an open folder, 0700 or 0750 below a private one);
// true when the folder exists afterwards.
bool MakeFoldersWithin(const std::string& folder);

// What tightening a private tree changed.
struct TightenCount {
  int folders = 0;
  int files = 0;
  int failed = 0;  // entries whose mode could not be changed (another owner)
};

// Makes a private folder's tree owner-only (group read kept when the top
// folder has its set-group-ID bit). Only bits are taken away; symbolic links
// are neither changed nor followed. Adds what it changed to count.
void TightenTree(const std::string& folder, TightenCount& count);

// Takes the group (unless its folder is set-group-ID) and others' bits off one
// file, creating it empty when it is missing; true when it changed or made it.
bool MakeFilePrivate(const std::string& path);

}  // namespace qh
