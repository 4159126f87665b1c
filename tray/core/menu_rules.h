// The tray menu: its items in order, their captions, and which of them the
// server's state shows.
#pragma once

#include <string>
#include <vector>

namespace qh::tray {

enum class TrayCommand {
  CheckVersion,
  OpenSite,
  Styler,
  ServerStatus,
  StartServer,
  StopServer,
  Properties,
  ExitManager,
};

// What the last poll found: nothing yet, the server running, or not running.
enum class ServerSeen { NotPolled, Running, NotRunning };

// Every item in menu order.
const std::vector<TrayCommand>& MenuOrder();
std::string Caption(TrayCommand command);
bool Visible(TrayCommand command, ServerSeen seen);
// The items shown, in menu order.
std::vector<TrayCommand> VisibleItems(ServerSeen seen);

}  // namespace qh::tray
