/*
 * Builds the tray icon and menu around a TrayPoller and relays between them. The poller's signals
 * set the icon, tooltip, visible menu entries and notices, and menu choices go back to the poller,
 * to qhsetup or to the desktop. MachineProbe gives the poller its view of this machine as a set of
 * callbacks. Start, after construction, shows the icon and begins polling. quitRequested asks for
 * the end, either after the owner confirms the exit or when the poller reports that there is no
 * server.
 */
#include "tray/ui/tray_app.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include "common/support/service_control.h"
#include "platform/process_run.h"
#include "platform/service_manager.h"
#include "tray/core/server_calls.h"
#include "tray/core/service_query.h"
#include "tray/ui/desktop_idle.h"
#include "tray/ui/tray_icons.h"

namespace qh::tray {

ServerProbe MachineProbe(const ServerControl& control) {
  ServerProbe probe;
  // Each callback captures its own copy of the control, so the probe does not depend on the
  // caller's object staying alive.
  probe.install_state = [control] { return control.CurrentInstallState(); };
  probe.running = [control] { return control.IsRunning(); };
  // systemctl answers through a QProcess, never blocking the tray's thread.
  if (control.service_system)
    probe.state = [](std::function<void(InstallState, bool)> done) {
      QueryServiceAsync("systemctl", platform::UnitName(kServiceName), std::move(done));
    };
  probe.status_text = [] { return ReadStatusText(); };
  probe.login = [] { return ReadLocalLogin(); };
  probe.idle_sample = [] { return SampleDesktop(); };
  probe.version_file = [] { return VersionFileAddress(); };
  return probe;
}

TrayApp::TrayApp(TrayOptions options, ServerProbe probe)
    : options_(std::move(options)),
      poller_(std::move(probe), options_.host),
      properties_(options_.program_path) {
  BuildMenu();
  icon_.setContextMenu(&menu_);
  // Entries start in their NotPolled visibility, so the menu fits a server that has not yet been
  // polled.
  ShowMenuFor(ServerSeen::NotPolled);
  // Until the first poll the icon shows a stopped server; icon_index() says -1.
  icon_.setIcon(TrayIconPicture(TrayIcon::NotRunning));
  // A plain click on the icon asks for the server status, like the menu entry; other activations
  // do nothing here.
  connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::Trigger) Run(TrayCommand::ServerStatus);
  });
  connect(&poller_, &TrayPoller::iconChanged, this, &TrayApp::ShowIcon);
  connect(&poller_, &TrayPoller::tooltipChanged, this,
          [this](const QString& text) { icon_.setToolTip(DisplayedText(text)); });
  connect(&poller_, &TrayPoller::menuChanged, this, &TrayApp::ShowMenuFor);
  connect(&poller_, &TrayPoller::noticeShown, this, [this](const QString& t) { notices_.Show(t); });
  connect(&poller_, &TrayPoller::noticeHidden, this, [this] { notices_.Hide(); });
  connect(&poller_, &TrayPoller::managerEnds, this, [this] {
    // The flag is set before the signal so main can read it once the event loop ends and explain
    // the exit.
    ended_for_no_server_ = true;
    emit quitRequested();
  });
  connect(&poller_, &TrayPoller::versionChecked, this, &TrayApp::ShowVersionResult);
  connect(&properties_, &PropertiesDialog::loginChanged, &poller_, &TrayPoller::UseLogin);
}

void TrayApp::BuildMenu() {
  for (TrayCommand command : MenuOrder()) {
    QAction* action = menu_.addAction(QString::fromStdString(Caption(command)));
    connect(action, &QAction::triggered, this, [this, command] { Run(command); });
    // The map lets ShowMenuFor and action() reach each command's entry.
    actions_[command] = action;
  }
}

void TrayApp::Start() {
  icon_.show();
  // An empty stored user counts as a first run, so the properties open before polling starts.
  if (ReadLocalLogin().user.empty()) properties_.ShowStored();
  poller_.Start();
}

void TrayApp::ShowMenuFor(ServerSeen seen) {
  for (const auto& [command, action] : actions_) action->setVisible(Visible(command, seen));
}

void TrayApp::ShowIcon(int index) {
  // Repeated indices skip the redraw; because icon_index_ starts at -1, the first poll's picture
  // is always applied.
  if (index == icon_index_) return;
  icon_index_ = index;
  icon_.setIcon(TrayIconPicture(static_cast<TrayIcon>(index)));
}

void TrayApp::StartBeside(const std::string& program, const std::string& argument) {
  // Programs run from the server's program folder, and an empty argument adds nothing to argv.
  std::vector<std::string> argv = {options_.control.program_folder + program};
  if (!argument.empty()) argv.push_back(argument);
  platform::StartDetached(argv);
}

void TrayApp::Run(TrayCommand command) {
  switch (command) {
    case TrayCommand::CheckVersion: poller_.CheckVersion(); break;
    case TrayCommand::OpenSite:
      QDesktopServices::openUrl(QUrl(QString::fromStdString("http://" + options_.host + "/")));
      break;
    case TrayCommand::Styler: StartBeside("qhsetup", "-c"); break;
    case TrayCommand::ServerStatus: poller_.ServerStatus(); break;
    case TrayCommand::StartServer: CallServer(ServerVerb::Start); break;
    case TrayCommand::StopServer: CallServer(ServerVerb::Stop); break;
    case TrayCommand::Properties: properties_.ShowStored(); break;
    case TrayCommand::ExitManager: AskToExit(); break;
  }
}

void TrayApp::CallServer(ServerVerb verb) {
  // The outcome shows at the next poll; only a call that cannot start is said.
  if (!RunServerCall(options_.control, verb))
    icon_.showMessage("Quillhaven", "The setup program (qhsetup) could not be started.",
                      QSystemTrayIcon::Warning);
}

void TrayApp::AskToExit() {
  auto* box = new QMessageBox(QMessageBox::Question, "Quillhaven",
                              "Are you sure you want to exit the Quillhaven Tray Icon?",
                              QMessageBox::Yes | QMessageBox::No);
  // The box deletes itself on close and opens without blocking, so polling goes on while it waits.
  box->setAttribute(Qt::WA_DeleteOnClose);
  connect(box, &QMessageBox::finished, this, [this, box] {
    // Only Yes ends the manager; No or closing the box leaves it running.
    if (box->result() == QMessageBox::Yes) emit quitRequested();
  });
  box->open();
}

void TrayApp::ShowVersionResult(const QString& message, bool newer) {
  auto* box = new QMessageBox(QMessageBox::Information, "Quillhaven", message, QMessageBox::Ok);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
  // When a newer version exists, the download page opens next to the message.
  if (newer) QDesktopServices::openUrl(QUrl(QString::fromStdString(DownloadPageAddress())));
}

}  // namespace qh::tray
