// The system's service manager, seen through systemd: unit files that we
// write ourselves and `systemctl`, run with an argument vector.
//
// Start types map onto unit file states: enabled = automatic, disabled = on
// demand, masked = disabled.
#pragma once

#include <string>

namespace qh::platform {

enum class ServiceStartType { Automatic, OnDemand, Disabled, NotInstalled };

// The outcome of one service-manager action. code is an errno value, or the
// exit status of systemctl when it refused; text is the system's words for it.
struct ServiceError {
  int code = 0;
  std::string text;
  bool failed() const { return code != 0; }
};

// What a unit needs to know about the program it runs.
struct ServiceUnit {
  std::string description;   // the display name
  std::string program;       // full path of the executable, started without arguments
  std::string program_folder;  // the folder the server writes (with or without a trailing '/')
  std::string user;          // account it runs as; empty runs it as root
};

// Where the backend works. Tests point both at stand-ins.
struct SystemdPaths {
  std::string systemctl;    // program name or path; looked up on PATH without a '/'
  std::string unit_folder;  // where our unit files are written
};

// systemctl from PATH; units in $QH_SYSTEMD_UNIT_DIR, else /etc/systemd/system
// (the administrator's own units, which is what installing the service is).
SystemdPaths DefaultSystemdPaths();

// True when systemd is the running service manager of this machine.
bool SystemdRunning();

// "Quillhaven Service" -> "quillhaven.service": lower case, a trailing
// " service" dropped, every other character outside [a-z0-9] made '-'.
std::string UnitName(const std::string& service_name);

// The text of the unit file for a service.
std::string UnitText(const ServiceUnit& unit);

// The account that owns a folder; empty for root or when it cannot be read.
std::string FolderOwner(const std::string& folder);

class ServiceManager {
 public:
  explicit ServiceManager(SystemdPaths paths = DefaultSystemdPaths());

  // Writes (or replaces) the unit file of the named service.
  ServiceError WriteUnit(const std::string& service_name, const ServiceUnit& unit) const;
  // Removes the unit file; a file that is already gone is no error.
  ServiceError RemoveUnit(const std::string& service_name) const;
  std::string UnitPath(const std::string& service_name) const;

  // systemctl daemon-reload, so that systemd reads changed unit files.
  ServiceError Reload() const;
  ServiceError Enable(const std::string& service_name) const;
  ServiceError Disable(const std::string& service_name) const;
  ServiceError Unmask(const std::string& service_name) const;
  ServiceError Start(const std::string& service_name) const;
  ServiceError Stop(const std::string& service_name) const;
  // The start type, or the error when systemd cannot be asked.
  ServiceStartType StartType(const std::string& service_name, ServiceError& error) const;
  // True when the service's state is active (running).
  bool IsActive(const std::string& service_name) const;
  // Sends a signal to the service's main process (pause and continue).
  ServiceError Signal(const std::string& service_name, const std::string& signal_name) const;

 private:
  ServiceError Systemctl(const std::string& verb, const std::string& service_name) const;

  SystemdPaths paths_;
};

}  // namespace qh::platform
