// The systemd service's state, asked without blocking: systemctl runs in a
// QProcess and the answer arrives in the event loop, so polling every few
// seconds never freezes the tray.
#pragma once

#include <functional>
#include <string>

#include "common/support/server_control.h"

namespace qh::tray {

// The install state that
// "systemctl is-enabled" tells by its exit status and words. A systemctl that
// cannot be asked counts as not installed, as for the blocking query.
InstallState InstallStateFromIsEnabled(int exit_status, const std::string& first_line);

// Runs "systemctl is-enabled" and then "systemctl is-active" for the unit and
// calls done(install_state, running) from the event loop.
void QueryServiceAsync(const std::string& systemctl, const std::string& unit,
                       std::function<void(InstallState install_state, bool running)> done);

}  // namespace qh::tray
