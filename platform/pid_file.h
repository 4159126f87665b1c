// A pid file through which another program can stop a server that runs in the
// foreground (without a service manager).
#pragma once

#include <string>

namespace qh::platform {

// Writes this process's id to the file, replacing it atomically; false on failure.
bool WritePidFile(const std::string& path);

// Removes the file when it still names this process (a newer server may have
// taken it over).
void RemoveOwnPidFile(const std::string& path);

// The process named by the file when it is alive and runs the given program
// (its /proc/<pid>/exe is that file); 0 otherwise. The program check keeps a
// stale file whose number was reused by an unrelated process from being obeyed.
int LivePidFromFile(const std::string& path, const std::string& program);

// The same for an observer who may not look at another account's
// /proc/<pid>/exe (a member of the server's group looking at the packaged
// server): there the process's first argument must name the program. It
// tells a state to show; it is never grounds for a signal.
int LivePidSeenFromOutside(const std::string& path, const std::string& program);

// Sends the signal to the process that LivePidFromFile finds; false when there is none.
bool SignalPidFile(const std::string& path, const std::string& program, int signal_number);

}  // namespace qh::platform
