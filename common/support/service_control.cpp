/*
 * Drives the server's service through one process-wide ServiceManager, reached through Manager()
 * and replaced by UseSystemdPaths. The query and install functions turn its ServiceError results
 * into codes or ENTException. Without a service, the foreground server is found and stopped
 * through var/qhservice.pid and the qhservice path in the program folder. Trace lines are appended
 * to a log file, with its path and on-flag kept in one static Trace.
 */
#include "common/support/service_control.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/files/app_path.h"
#include "platform/pid_file.h"

namespace qh {

namespace {

using platform::ServiceError;
using platform::ServiceManager;
using platform::ServiceStartType;

ServiceManager& Manager() {
  static ServiceManager manager;
  return manager;
}

std::string SystemText(int code) {
  const std::string text = std::strerror(code);
  // Text that starts with "Unknown error" counts as no text, so ErrorMessage writes just "Error
  // 42".
  return text.starts_with("Unknown error") ? std::string() : text;
}

std::string ErrorMessage(int code, const std::string& text) {
  return text.empty() ? "Error " + std::to_string(code)
                      : "Error " + std::to_string(code) + " : " + text;
}

void RaiseOn(const ServiceError& error) {
  if (error.failed()) throw ENTException(error.code, error.text);
}

std::string FolderOf(const std::string& program_path) {
  // Keeps the trailing slash: "/opt/app/qhservice" gives "/opt/app/". A path without a slash gives
  // "", since npos + 1 wraps to 0.
  return program_path.substr(0, program_path.rfind('/') + 1);
}

struct Trace {
  std::mutex mutex;
  std::string file;
  bool on = false;
};

Trace& TraceState() {
  static Trace trace;
  return trace;
}

}  // namespace

ENTException::ENTException(int code) : ENTException(code, SystemText(code)) {}

ENTException::ENTException(int code, const std::string& text)
    : std::runtime_error(ErrorMessage(code, text)), code_(code) {}

void UseSystemdPaths(platform::SystemdPaths paths) { Manager() = ServiceManager(std::move(paths)); }

int QueryServiceState(const std::string& service_name) {
  ServiceError error;
  ServiceStartType type = Manager().StartType(service_name, error);
  RaiseOn(error);
  if (type == ServiceStartType::NotInstalled) return 1;
  return type == ServiceStartType::Disabled ? 2 : 0;
}

int InstallServiceAt(const std::string& service_name, const std::string& display_name,
                     const std::string& program_path) {
  const std::string folder = FolderOf(program_path);
  platform::ServiceUnit unit{display_name, program_path, folder,
                             platform::FolderOwner(folder + "settings")};
  // All three results are produced while the braced list is built, so every step runs before any
  // is checked; the first failure in list order gives the returned code.
  for (const ServiceError& error : {Manager().WriteUnit(service_name, unit), Manager().Reload(),
                                    Manager().Enable(service_name)})
    if (error.failed()) return error.code;
  return 0;
}

void InstallService(const std::string& service_name, const std::string& display_name,
                    const std::string& program_path) {
  StopServiceByName(service_name);
  const std::string folder = FolderOf(program_path);
  platform::ServiceUnit unit{display_name, program_path, folder,
                             platform::FolderOwner(folder + "settings")};
  RaiseOn(Manager().WriteUnit(service_name, unit));
  RaiseOn(Manager().Reload());
  RaiseOn(Manager().Enable(service_name));
  StartServiceByName(service_name);
}

bool UninstallService(const std::string& service_name, const ServiceWarning& warn) {
  StopServiceByName(service_name);
  ServiceError error;
  ServiceStartType type = Manager().StartType(service_name, error);
  RaiseOn(error);
  if (type == ServiceStartType::NotInstalled) throw ENTException(ENOENT);
  // A masked (Disabled) unit is unmasked first; a failed unmask raises and nothing is removed.
  if (type == ServiceStartType::Disabled) RaiseOn(Manager().Unmask(service_name));
  // The results of Disable and Reload are ignored; only RemoveUnit decides the return value and
  // the warning.
  Manager().Disable(service_name);
  const bool deleted = !Manager().RemoveUnit(service_name).failed();
  Manager().Reload();
  if (!deleted && warn)
    warn("It is STRONGLY recommend that you RESTART your computer NOW and manually complete the "
         "uninstall process.",
         "Uninstalling the Quillhaven Service failed!");
  return deleted;
}

void StartServiceByName(const std::string& service_name) { Manager().Start(service_name); }

void StopServiceByName(const std::string& service_name) { Manager().Stop(service_name); }

bool IsServiceRunning(const std::string& service_name) { return Manager().IsActive(service_name); }

std::string ServerPidFile(const std::string& program_folder) {
  std::string folder = program_folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "var/qhservice.pid";
}

bool StopForegroundServer(const std::string& program_folder) {
  std::string folder = program_folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return platform::SignalPidFile(ServerPidFile(folder), folder + "qhservice", SIGTERM);
}

bool IsForegroundServerRunning(const std::string& program_folder) {
  std::string folder = program_folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  // Zero from LivePidSeenFromOutside means no live process; any other value counts as running.
  return platform::LivePidSeenFromOutside(ServerPidFile(folder), folder + "qhservice") != 0;
}

void SetServiceTraceFile(std::string path) {
  std::lock_guard lock(TraceState().mutex);
  TraceState().file = std::move(path);
}

const std::string& ServiceTraceFile() {
  std::lock_guard lock(TraceState().mutex);
  // The default path is filled in on first read, under the lock, from ProgramFolder at that
  // moment; a later SetServiceTraceFile still replaces it.
  if (TraceState().file.empty()) TraceState().file = ProgramFolder() + "logs/svc.log";
  return TraceState().file;
}

void SetServiceTrace(bool on) { TraceState().on = on; }

bool ServiceTraceOn() { return TraceState().on; }

void ServiceTrace(const std::string& line) {
  if (!ServiceTraceOn()) return;
  // ServiceTraceFile locks the same non-recursive mutex, so it has to be called before this lock
  // is held.
  const std::string path = ServiceTraceFile();
  std::lock_guard lock(TraceState().mutex);
  // Opened and closed per line, so the file can be read or moved while the
  // service runs; never through a symbolic link planted in its place.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0640);
  if (fd < 0) return;
  // The line and its newline go out in one write, and O_APPEND places it at the end; a short or
  // failed write is dropped.
  const std::string bytes = line + "\n";
  ssize_t written = ::write(fd, bytes.data(), bytes.size());
  (void)written;
  ::close(fd);
}

}  // namespace qh
