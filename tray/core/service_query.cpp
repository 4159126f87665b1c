/*
 * Asks systemd about a unit without blocking. It runs "systemctl is-enabled", maps the exit status
 * and first output line to an install state, then chains "systemctl is-active --quiet" and passes
 * both answers to the callback from the event loop. Each QProcess has no parent and frees itself
 * through deleteLater once it finishes or fails to start.
 */
#include "tray/core/service_query.h"

#include <QProcess>

namespace qh::tray {

namespace {

std::string FirstLine(const QByteArray& bytes) {
  std::string line = bytes.toStdString();
  // Without a newline find returns npos and the whole text is kept; trailing carriage returns and
  // spaces are then dropped.
  line = line.substr(0, line.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// Runs systemctl with the arguments; done(exit status or -1, stdout, stderr).
void RunSystemctl(const std::string& systemctl, const QStringList& args,
                  std::function<void(int, const QByteArray&, const QByteArray&)> done) {
  auto* process = new QProcess;
  QObject::connect(process, &QProcess::finished, process, [process, done](int code, QProcess::ExitStatus how) {
    process->deleteLater();
    // A crash counts as -1, the same as a systemctl that could not run.
    done(how == QProcess::NormalExit ? code : -1, process->readAllStandardOutput(),
         process->readAllStandardError());
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError e) {
    // Other errors are still followed by finished, which reports them; only a failed start never
    // finishes, so only it calls done here, and done runs once per process.
    if (e != QProcess::FailedToStart) return;
    process->deleteLater();
    done(-1, {}, {});
  });
  process->start(QString::fromStdString(systemctl), args);
}

}  // namespace

InstallState InstallStateFromIsEnabled(int exit_status, const std::string& out) {
  // -1 (not started or crashed) reads as not installed.
  if (exit_status < 0) return InstallState::kNotInstalled;
  // "masked" wins whatever the exit status, before the other words are looked at.
  if (out.starts_with("masked")) return InstallState::kDisabled;
  if (out == "not-found") return InstallState::kNotInstalled;
  if (exit_status == 0) return InstallState::kInstalled;
  // Older systemctl says nothing on standard output for a missing unit.
  if (out.empty()) return InstallState::kNotInstalled;
  // disabled, static, indirect, generated, ...: the unit exists.
  return InstallState::kInstalled;
}

void QueryServiceAsync(const std::string& systemctl, const std::string& unit,
                       std::function<void(InstallState install_state, bool running)> done) {
  const QString name = QString::fromStdString(unit);
  RunSystemctl(systemctl, {"is-enabled", name},
               [systemctl, name, done](int status, const QByteArray& out, const QByteArray&) {
                 const InstallState state = InstallStateFromIsEnabled(status, FirstLine(out));
                 // With --quiet nothing is printed; only exit status 0 counts as running, and -1
                 // or any other status as stopped.
                 RunSystemctl(systemctl, {"is-active", "--quiet", name},
                              [state, done](int active, const QByteArray&, const QByteArray&) {
                                done(state, active == 0);
                              });
               });
}

}  // namespace qh::tray
