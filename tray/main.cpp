// qhtray: the tray manager. "-i" writes its autostart entry and runs, "-d"
// removes the entry and ends; anything else runs.
//
// One manager runs per program folder: its pid is in var/qhtray.pid, and
// SIGTERM (what the setup program sends through that file) ends it cleanly.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/files/app_path.h"
#include "common/support/data_access.h"
#include "common/records/records.h"
#include "platform/pid_file.h"
#include "tray/core/tray_settings.h"
#include "tray/ui/tray_app.h"

namespace {

int quit_pipe[2] = {-1, -1};

void OnQuitSignal(int) {
  const char byte = 'q';
  ssize_t ignored = ::write(quit_pipe[1], &byte, 1);
  (void)ignored;
}

// SIGTERM and SIGINT reach the event loop through a pipe, so the manager
// quits from its own thread and removes its pid file.
void QuitOnSignals(QApplication& app) {
  if (::pipe2(quit_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(quit_pipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, &QApplication::quit);
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

std::string OwnPath() {
  std::error_code ec;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? qh::ProgramFolder() + "qhtray" : path.string();
}

constexpr char kNoServerText[] =
    "The Quillhaven server is not installed on this computer (neither as a service nor as "
    "a start-up entry), so the tray manager has nothing to watch and ends.\n\n"
    "Install the server with the setup program or the package quillhaven, then start the "
    "tray manager again.";

std::string StatusHost() {
  // Empty: this machine's server, on the port it reports; tests point the
  // manager elsewhere.
  const char* host = std::getenv("QH_TRAY_HOST");
  return host && *host ? host : "";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string argument = argc > 1 ? qh::AsciiLower(argv[1]) : "";
  const std::string self = OwnPath();
  if (argument == "-d") return qh::tray::DeleteTrayAutostart() ? 0 : 1;
  if (argument == "-i" && !qh::tray::WriteTrayAutostart(self))
    std::fprintf(stderr, "qhtray: the start-up entry could not be written\n");

  const std::string folder = qh::ProgramFolder();
  const std::string pid_file = folder + "var/qhtray.pid";
  if (int other = qh::platform::LivePidFromFile(pid_file, self)) {
    std::fprintf(stderr, "qhtray: the tray manager already runs (pid %d)\n", other);
    return 0;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName("qhtray");
  QApplication::setQuitOnLastWindowClosed(false);
  QuitOnSignals(app);
  if (const auto refusal = qh::DataAccessRefusal(folder)) {
    QMessageBox::warning(nullptr, "Quillhaven Tray Manager: not allowed",
                         QString::fromStdString(*refusal));
    return 1;
  }
  if (!qh::platform::WritePidFile(pid_file))
    std::fprintf(stderr, "qhtray: %s could not be written; the setup program cannot end me\n",
                 pid_file.c_str());

  qh::tray::TrayOptions options{qh::ServerControl::ForThisMachine(folder), self, StatusHost()};
  qh::tray::TrayApp tray(options, qh::tray::MachineProbe(options.control));
  QObject::connect(&tray, &qh::tray::TrayApp::quitRequested, &app, &QApplication::quit);
  tray.Start();
  const int rc = app.exec();
  qh::platform::RemoveOwnPidFile(pid_file);
  // Ending without a word would look like a crash.
  if (tray.ended_for_no_server())
    QMessageBox::warning(nullptr, "Quillhaven Tray Manager", kNoServerText);
  return rc;
}
