// Installing, removing, starting, stopping and querying the server as a
// system service, and the server's trace file. Shared by qhservice, the setup
// program and the tray manager.
//
// The service manager is systemd (platform/service_manager.h). Without
// systemd the server runs in the foreground ("qhservice -a", started by an
// autostart entry) and is stopped through its pid file, var/qhservice.pid in
// the program folder.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "platform/service_manager.h"

namespace qh {

// The service name and display name of the server.
inline constexpr char kServiceName[] = "Quillhaven Service";

// A failure of the service manager: "Error %d : %s" with the code and the
// system's text for it, or "Error %d" when the system has no text.
class ENTException : public std::runtime_error {
 public:
  explicit ENTException(int code);  // an errno value, worded by strerror
  ENTException(int code, const std::string& text);
  int code() const { return code_; }

 private:
  int code_;
};

// Every call below goes through this backend; tests point it at stand-ins.
void UseSystemdPaths(platform::SystemdPaths paths);

// 0 installed, 1 not installed, 2 installed but disabled (masked). Raises
// ENTException when the service manager cannot be asked.
int QueryServiceState(const std::string& service_name);

// Writes the unit for the program, reloads systemd and enables the unit;
// 0, or the code of the step that failed. Nothing is started.
int InstallServiceAt(const std::string& service_name, const std::string& display_name,
                     const std::string& program_path);

// Stops an older copy, installs as above and starts the service. Raises
// ENTException when a step of the installation fails; a failed start is ignored.
void InstallService(const std::string& service_name, const std::string& display_name,
                    const std::string& program_path);

// Called with the warning text and its title when the unit cannot be deleted.
using ServiceWarning = std::function<void(const std::string& text, const std::string& title)>;

// Stops the service, makes a masked unit startable again, disables and deletes
// it. Raises ENTException when the service is not installed or systemd cannot
// be asked; a failed deletion calls warn and returns false.
bool UninstallService(const std::string& service_name, const ServiceWarning& warn);

// Start and stop by name; every failure is ignored.
void StartServiceByName(const std::string& service_name);
void StopServiceByName(const std::string& service_name);

// True when the service runs.
bool IsServiceRunning(const std::string& service_name);

// The pid file of a server running in the foreground from the program folder.
std::string ServerPidFile(const std::string& program_folder);
// Ends the foreground server of the program folder (SIGTERM); false when none runs.
bool StopForegroundServer(const std::string& program_folder);
// True when the foreground server of the program folder runs.
bool IsForegroundServerRunning(const std::string& program_folder);

// The trace: "<program folder>logs/svc.log" unless SetServiceTraceFile chose
// another file. Lines are appended only while the trace is on.
void SetServiceTraceFile(std::string path);
const std::string& ServiceTraceFile();
void SetServiceTrace(bool on);
bool ServiceTraceOn();
void ServiceTrace(const std::string& line);

}  // namespace qh
