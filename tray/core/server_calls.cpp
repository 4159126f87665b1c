#include "tray/core/server_calls.h"

#include <unistd.h>

#include "platform/process_run.h"

namespace qh::tray {

std::vector<std::string> ServerCall(const ServerControl& control, ServerVerb verb, bool as_root) {
  std::vector<std::string> argv = {control.program_folder + "qhsetup", "--service",
                                   verb == ServerVerb::Start ? "start" : "stop"};
  // A foreground server runs as the owner: only a system service needs root.
  if (control.service_system && !as_root) argv.insert(argv.begin(), "pkexec");
  return argv;
}

bool RunServerCall(const ServerControl& control, ServerVerb verb) {
  return platform::StartDetached(ServerCall(control, verb, ::geteuid() == 0)) == 0;
}

}  // namespace qh::tray
