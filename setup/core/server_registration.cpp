/*
 * Installs, starts, stops and removes the server, either as a systemd service or as an autostart
 * entry, chosen by control_.service_system. When elevate_ is set, the verbs that may need root go
 * first to Elevated, which runs "pkexec qhsetup --service <verb>". On the elevated side,
 * RunServiceVerb repeats the verb with elevation off. Each method does the work itself only when
 * Elevated returns false. Waits go through the injected Sleeper, so tests can record them instead
 * of sleeping.
 */
#include "setup/core/server_registration.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "platform/autostart.h"
#include "platform/process_run.h"
#include "platform/program_trust.h"
#include "platform/service_manager.h"

namespace qh::setup {

namespace {

// access() checks write permission for the real user ID.
bool CanWriteFolder(const std::string& folder) { return ::access(folder.c_str(), W_OK) == 0; }

}  // namespace

void RealSleep(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

ServerRegistration::ServerRegistration(std::string program_folder, bool service_system,
                                       Sleeper sleep)
    : control_{service_system, std::move(program_folder)},
      sleep_(std::move(sleep)),
      elevate_(::geteuid() != 0) {}

// True when the verb was handed to the elevated helper (its outcome is then
// known only by its exit status).
bool ServerRegistration::Elevated(const std::string& verb) {
  if (!elevate_) return false;
  // Without systemd only the machine-wide autostart folder may need root.
  if (!control_.service_system && CanWriteFolder(platform::AutostartFolder())) return false;
  platform::ProcessResult run =
      platform::RunProgram({"pkexec", control_.program_folder + "qhsetup", "--service", verb});
  if (verb == "install" && !run.Succeeded()) {
    // Only the first line of the helper's error output goes into the message.
    const std::string why = run.err.substr(0, run.err.find('\n'));
    // start_error is shown when pkexec itself could not run, else the helper's exit status. Only a
    // failed install throws; other verbs return true whatever the outcome.
    throw std::runtime_error("Install Service Error " +
                             std::to_string(run.start_error ? run.start_error : run.exit_status) +
                             (why.empty() ? "" : " (" + why + ")"));
  }
  return true;
}

// Root writes machine-wide: a unit, or an autostart entry run in every
// user's session. A user's own registration needs no such check.
void ServerRegistration::RefuseUntrustedFolder() const {
  // A non-root process can only register things its own user controls, so the check applies only
  // to root.
  if (::geteuid() != 0) return;
  const std::string why = platform::UntrustedProgramReason(
      control_.program_folder, control_.program_folder + "qhservice",
      control_.service_system ? platform::RunAs::SettingsOwner : platform::RunAs::EveryUser);
  if (!why.empty()) throw std::runtime_error(why);
}

ServerState ServerRegistration::State() {
  const InstallState state = control_.ReadInstallState();
  if (state == InstallState::kNotInstalled) return ServerState::NotInstalled;
  if (state == InstallState::kDisabled) return ServerState::Disabled;
  if (!control_.service_system) return ServerState::Installed;
  // Only a systemd service is stopped here and given 5000 ms; an autostart server is left running.
  Stop();
  sleep_(5000);
  return ServerState::Installed;
}

void ServerRegistration::Install() {
  if (Elevated("install")) return;
  RefuseUntrustedFolder();
  if (!control_.service_system) {
    // The autostart entry runs the same "qhservice -a" command that Start launches directly.
    if (!platform::WriteAutostartEntry(kServerRunEntry, {control_.program_folder + "qhservice", "-a"}))
      throw std::runtime_error("cannot write the autostart entry in " +
                               platform::AutostartFolder());
    return;
  }
  // A non-zero code from the service manager becomes the "Install Service Error <n>" text that
  // callers see.
  const int code = InstallServiceAt(kServiceName, kServiceName, control_.program_folder + "qhservice");
  if (code != 0) throw std::runtime_error("Install Service Error " + std::to_string(code));
}

void ServerRegistration::Start() {
  if (!control_.service_system) {
    // The foreground server runs as the user who started it: no elevation.
    platform::StartDetached({control_.program_folder + "qhservice", "-a"});
    return;
  }
  if (Elevated("start")) return;
  StartServiceByName(kServiceName);
}

void ServerRegistration::Stop() {
  if (!control_.service_system) {
    StopForegroundServer(control_.program_folder);
    return;
  }
  if (Elevated("stop")) return;
  StopServiceByName(kServiceName);
}

void ServerRegistration::Remove(const ServiceWarning& warn) {
  if (!control_.service_system) {
    // In autostart mode the running server is stopped before its entry goes, whether or not
    // removal is then elevated.
    Stop();
    if (!Elevated("remove")) platform::DeleteAutostartEntry(kServerRunEntry);
    return;
  }
  if (Elevated("remove")) return;
  try {
    UninstallService(kServiceName, warn);
  } catch (const std::exception&) {
    // Not installed, or systemd could not be asked: nothing to remove.
  }
}

int RunServiceVerb(const std::string& program_folder, const std::string& verb) {
  ServerRegistration registration(program_folder, platform::SystemdRunning());
  // The helper already runs as root through pkexec, and must not ask for elevation again.
  registration.set_elevate(false);
  // Exit status: 0 done, 1 an exception (its text on stderr), 2 an unknown verb.
  try {
    if (verb == "install") registration.Install();
    else if (verb == "start") registration.Start();
    else if (verb == "stop") registration.Stop();
    else if (verb == "remove") registration.Remove();
    else return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qhsetup: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace qh::setup
