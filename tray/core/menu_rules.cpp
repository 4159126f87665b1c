/*
 * Holds the tray menu's fixed item order and each command's caption, and filters that order by
 * what the last poll found. VisibleItems walks MenuOrder through Visible, so the shown menu always
 * keeps the fixed order.
 */
#include "tray/core/menu_rules.h"

namespace qh::tray {

const std::vector<TrayCommand>& MenuOrder() {
  // Built once on first call; the returned reference stays valid for the program's life.
  static const std::vector<TrayCommand> order = {
      TrayCommand::CheckVersion, TrayCommand::OpenSite,    TrayCommand::Styler,
      TrayCommand::ServerStatus, TrayCommand::StartServer, TrayCommand::StopServer,
      TrayCommand::Properties,   TrayCommand::ExitManager};
  return order;
}

std::string Caption(TrayCommand command) {
  switch (command) {
    case TrayCommand::CheckVersion: return "Check Version";
    case TrayCommand::OpenSite: return "Open Quillhaven";
    case TrayCommand::Styler: return "Quillhaven Styler";
    case TrayCommand::ServerStatus: return "Server Status";
    case TrayCommand::StartServer: return "Start Quillhaven";
    case TrayCommand::StopServer: return "Stop Quillhaven";
    case TrayCommand::Properties: return "Properties";
    case TrayCommand::ExitManager: return "Exit Manager";
  }
  // Reached only for a value outside the listed enumerators, which gets an empty caption.
  return {};
}

// Traced per state: NotPolled shows five items (the three site items, Properties, Exit Manager),
// Running shows all but Start, and NotRunning shows only Start, Properties and Exit Manager.
bool Visible(TrayCommand command, ServerSeen seen) {
  switch (command) {
    case TrayCommand::Properties:
    case TrayCommand::ExitManager:
      return true;
    case TrayCommand::StartServer:
      return seen == ServerSeen::NotRunning;
    case TrayCommand::ServerStatus:
    case TrayCommand::StopServer:
      return seen == ServerSeen::Running;
    case TrayCommand::CheckVersion:
    case TrayCommand::OpenSite:
    case TrayCommand::Styler:
      // Shown until a poll finds the server stopped.
      return seen != ServerSeen::NotRunning;
  }
  return false;
}

std::vector<TrayCommand> VisibleItems(ServerSeen seen) {
  std::vector<TrayCommand> items;
  for (TrayCommand command : MenuOrder())
    if (Visible(command, seen)) items.push_back(command);
  return items;
}

}  // namespace qh::tray
