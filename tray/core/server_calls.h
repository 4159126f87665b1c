// Starting and stopping the server goes through the setup program, which
// owns registering and controlling it: "qhsetup --service start|stop". Where
// the server is a system service and this user is not root, the call is made
// through polkit (pkexec), as the setup program does itself.
#pragma once

#include <string>
#include <vector>

#include "common/support/server_control.h"

namespace qh::tray {

enum class ServerVerb { Start, Stop };

// The command line that performs the verb.
std::vector<std::string> ServerCall(const ServerControl& control, ServerVerb verb, bool as_root);

// Starts the call without waiting for it; false when it could not be started.
bool RunServerCall(const ServerControl& control, ServerVerb verb);

}  // namespace qh::tray
