// Looking at the server the way the desktop programs do, without changing
// anything: through the service manager where the server is a system
// service, else through its autostart entry "Quillhaven" (program folder +
// "qhservice -a") and its pid file.
#pragma once

#include <string>

namespace qh {

// The name of the server's machine-wide autostart entry.
inline constexpr char kServerRunEntry[] = "Quillhaven";

// How the server is registered on this machine.
enum class InstallState {
  kInstalled,
  kNotInstalled,
  kDisabled,  // registered, but kept from starting (a masked unit)
};

// QueryServiceState's number (0, 1, 2) as an InstallState.
InstallState InstallStateOf(int service_state);

struct ServerControl {
  bool service_system = false;    // true: a system service; false: an autostart entry
  std::string program_folder;     // with a trailing '/'

  // Registration as this machine does it: a service where systemd runs.
  static ServerControl ForThisMachine(const std::string& program_folder);

  // The command line of the autostart entry: program folder + "qhservice -a".
  std::string RunCommand() const;

  // Nothing is stopped; a service manager that cannot be asked counts as not
  // installed.
  InstallState CurrentInstallState() const;
  // The same, but a service manager that cannot be asked raises ENTException,
  // for callers that must not take that for "not installed".
  InstallState ReadInstallState() const;
  bool IsRunning() const;
};

// True when the machine-wide autostart entry holds the command line, compared
// without regard to ASCII case; a missing entry reads as empty.
bool RunEntryMatches(const std::string& name, const std::string& command_line);

}  // namespace qh
