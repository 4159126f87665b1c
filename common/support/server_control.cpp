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

int ServerControl::ReadInstallState() const {
  if (!service_system) return RunEntryMatches(kServerRunEntry, RunCommand()) ? 0 : 1;
  return QueryServiceState(kServiceName);
}

int ServerControl::InstallState() const {
  try {
    return ReadInstallState();
  } catch (const ENTException&) {
    return 1;
  }
}

bool ServerControl::IsRunning() const {
  return service_system ? IsServiceRunning(kServiceName) : IsForegroundServerRunning(program_folder);
}

bool RunEntryMatches(const std::string& name, const std::string& command_line) {
  return SameText(platform::ReadAutostartEntry(name).value_or(""), command_line);
}

}  // namespace qh
