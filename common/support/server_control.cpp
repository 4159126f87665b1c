/*
 * Reports how the server is registered and whether it runs, choosing the service manager or the
 * autostart entry by service_system. ForThisMachine sets that flag from whether systemd runs and
 * gives the folder the trailing slash that RunCommand relies on.
 */
#include "common/support/server_control.h"

#include "common/records/records.h"
#include "common/support/service_control.h"
#include "platform/autostart.h"
#include "platform/service_manager.h"

namespace qh {

ServerControl ServerControl::ForThisMachine(const std::string& program_folder) {
  std::string folder = program_folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return ServerControl{platform::SystemdRunning(), folder};
}

std::string ServerControl::RunCommand() const { return program_folder + "qhservice -a"; }

InstallState InstallStateOf(int service_state) {
  // Any number other than 0 or 2, including 1, reads as not installed.
  if (service_state == 0) return InstallState::kInstalled;
  if (service_state == 2) return InstallState::kDisabled;
  return InstallState::kNotInstalled;
}

InstallState ServerControl::ReadInstallState() const {
  if (!service_system)
    return RunEntryMatches(kServerRunEntry, RunCommand()) ? InstallState::kInstalled
                                                         : InstallState::kNotInstalled;
  return InstallStateOf(QueryServiceState(kServiceName));
}

InstallState ServerControl::CurrentInstallState() const {
  try {
    return ReadInstallState();
  } catch (const ENTException&) {
    return InstallState::kNotInstalled;
  }
}

bool ServerControl::IsRunning() const {
  return service_system ? IsServiceRunning(kServiceName) : IsForegroundServerRunning(program_folder);
}

bool RunEntryMatches(const std::string& name, const std::string& command_line) {
  return SameText(platform::ReadAutostartEntry(name).value_or(""), command_line);
}

}  // namespace qh
