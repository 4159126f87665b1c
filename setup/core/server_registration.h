// The server as this machine runs it: a systemd service when systemd is the
// service manager, else an autostart entry that starts "qhservice -a" at
// log-in, stopped through the server's pid file.
#pragma once

#include <functional>
#include <string>

#include "common/support/server_control.h"
#include "common/support/service_control.h"

namespace qh::setup {

enum class ServerState { Installed = 0, NotInstalled = 1, Disabled = 2 };

// Waits the given milliseconds; tests pass one that only records the waits.
using Sleeper = std::function<void(int milliseconds)>;
void RealSleep(int milliseconds);

class ServerRegistration {
 public:
  // program_folder ends with '/'. service_system: the server is a systemd
  // service (SystemdRunning() on a real machine).
  ServerRegistration(std::string program_folder, bool service_system, Sleeper sleep = RealSleep);

  bool IsServiceSystem() const { return control_.service_system; }

  // Whether and how the server is installed. An installed service is stopped
  // (a failed stop is ignored) and 5000 ms pass, so that its files can be
  // replaced. Raises ENTException when the service manager cannot be asked.
  ServerState State();
  // Registers the server; raises std::runtime_error on failure
  // ("Install Service Error <n>" for the service manager's code n).
  void Install();
  // Start and stop; failures are ignored.
  void Start();
  void Stop();
  // Stops and unregisters the server; failures are ignored. warn is called
  // when the service manager cannot delete the unit.
  void Remove(const ServiceWarning& warn = {});

  // Service actions that need root go through polkit ("pkexec qhsetup
  // --service <verb>") when this process is not root; the elevated run calls
  // these with elevate off. Tests and root never ask.
  void set_elevate(bool elevate) { elevate_ = elevate; }

  // The waits of installing and removing go through the same sleeper.
  void Wait(int milliseconds) { sleep_(milliseconds); }

 private:
  bool Elevated(const std::string& verb);
  // Throws why, when root is asked to register a program that others can change.
  void RefuseUntrustedFolder() const;

  ServerControl control_;  // the program folder and how the server is registered
  Sleeper sleep_;
  bool elevate_;
};

// The elevated side of the above: performs one verb (install, start, stop,
// remove) for the program folder; the exit status of "qhsetup --service".
int RunServiceVerb(const std::string& program_folder, const std::string& verb);

}  // namespace qh::setup
