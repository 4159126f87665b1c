// What one poll of the server's state decides, before the status page is read.
#pragma once

#include <string>

#include "common/support/server_control.h"

#include "tray/core/menu_rules.h"

namespace qh::tray {

// The icon pictures, by what they show.
enum class TrayIcon { NotInstalled = 0, NotRunning = 1, Waiting = 2, Running = 3 };

struct PollStep {
  bool end_manager = false;  // the server is not installed (or disabled): the manager ends
  TrayIcon icon = TrayIcon::NotRunning;
  std::string tooltip;       // empty: the server test sets it
  ServerSeen seen = ServerSeen::NotPolled;
  bool test_server = false;  // read the status page
};

PollStep DecidePoll(InstallState install_state, bool running, const std::string& status_text);

}  // namespace qh::tray
