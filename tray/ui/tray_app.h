// The tray icon, its menu and the windows, wired to the poller. The widgets
// only show what the poller decides and pass the owner's choices on.
#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <map>
#include <string>

#include "common/support/server_control.h"
#include "tray/core/menu_rules.h"
#include "tray/core/server_calls.h"
#include "tray/core/tray_poller.h"
#include "tray/ui/notice_display.h"
#include "tray/ui/properties_dialog.h"

namespace qh::tray {

struct TrayOptions {
  ServerControl control;     // how the server is checked (and where qhsetup is)
  std::string program_path;  // this program, for its autostart entry
  std::string host = "localhost";  // whose status page is read
};

// The poller's view of this machine through the server control and the hives.
ServerProbe MachineProbe(const ServerControl& control);

class TrayApp : public QObject {
  Q_OBJECT

 public:
  TrayApp(TrayOptions options, ServerProbe probe);

  // Shows the icon, opens the properties when no local user is set (first
  // run) and starts polling.
  void Start();
  // Runs a menu command as if it had been chosen.
  void Run(TrayCommand command);

  QSystemTrayIcon& tray_icon() { return icon_; }
  QMenu& menu() { return menu_; }
  QAction* action(TrayCommand command) const { return actions_.at(command); }
  PropertiesDialog& properties() { return properties_; }
  NoticeDisplay& notices() { return notices_; }
  TrayPoller& poller() { return poller_; }
  // The picture the last poll chose (TrayIcon); -1 before the first poll.
  int icon_index() const { return icon_index_; }
  // True when the manager ended because no server is installed to watch.
  bool ended_for_no_server() const { return ended_for_no_server_; }

 signals:
  // The manager is to end (the owner chose to, or the server is not installed).
  void quitRequested();

 private:
  void BuildMenu();
  void ShowMenuFor(ServerSeen seen);
  void ShowIcon(int index);
  void CallServer(ServerVerb verb);
  void AskToExit();
  void ShowVersionResult(const QString& message, bool newer);
  void StartBeside(const std::string& program, const std::string& argument);

  TrayOptions options_;
  TrayPoller poller_;
  QSystemTrayIcon icon_;
  QMenu menu_;
  std::map<TrayCommand, QAction*> actions_;
  PropertiesDialog properties_;
  NoticeDisplay notices_;
  int icon_index_ = -1;
  bool ended_for_no_server_ = false;
};

}  // namespace qh::tray
