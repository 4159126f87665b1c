// Whether root may register a program to run at every start or log-in.
//
// A systemd unit and a machine-wide autostart entry are written by root and
// run a program from the program folder, as root or in every user's session.
// Whoever can change that folder, its settings or the files run from it could
// make them run anything. So root registers only a folder that root alone can
// change: every folder on its path, the folder itself, the program and the
// plug-in libraries are owned by root and writable by no group or others
// (a folder with the sticky bit, such as /tmp, may be), and none of them is a
// symbolic link (checked with lstat, nothing followed).
#pragma once

#include <string>

namespace qh::platform {

// Who the registered program runs as: settings/ decides which account.
enum class RunAs {
  EveryUser,       // a machine-wide autostart entry: settings/ must be root's too
  SettingsOwner,   // a systemd unit: it runs as the owner of settings/
};

// Empty when root may register program (a file of program_folder); else why not,
// in words for the person installing.
std::string UntrustedProgramReason(const std::string& program_folder, const std::string& program,
                                   RunAs run_as);

// True when text holds a byte below 0x20 or DEL: a unit file or desktop entry
// is line-based, and such a byte would end or corrupt the line it is written in.
bool HasControlByte(const std::string& text);

}  // namespace qh::platform
