#include "server/service/service_main.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/files/app_path.h"
#include "common/support/service_control.h"
#include "platform/pid_file.h"
#include "platform/registry.h"
#include "server/service/service_worker.h"
#include "server/service/systemd_notify.h"

namespace qh {

namespace {

// Service states, numbered as the trace shows them.
enum ServiceState : unsigned {
  kStartPending = 2,
  kStopPending = 3,
  kRunning = 4,
  kContinuePending = 5,
  kPausePending = 6,
  kPaused = 7,
};

struct MainOptions {
  bool notify = false;    // report to systemd ($NOTIFY_SOCKET)
  bool pid_file = false;  // write var/qhservice.pid while running
  bool plugins = true;    // load the plug-in libraries
};

void Notify(const MainOptions& options, const std::string& message) {
  if (options.notify) NotifyServiceManager(message);
}

std::string Hex8(unsigned value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// The worker thread's word that it has ended, sent to the control loop.
int WorkerEndedSignal() { return SIGRTMIN + 1; }

// The control requests, and the worker's end. They are blocked in every
// thread and taken one at a time by the control loop, so no handler runs at
// an awkward moment.
sigset_t ControlSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2, WorkerEndedSignal()}) sigaddset(&set, s);
  return set;
}

// Waits for the next control request; 0 when the worker ended first. It
// sleeps until a signal comes: the worker sends one when it ends.
int WaitForControl(const sigset_t& set, const ServiceWorker& worker) {
  for (;;) {
    if (worker.Ended()) return 0;
    const int sig = sigwaitinfo(&set, nullptr);
    if (sig > 0 && sig != WorkerEndedSignal()) return sig;
  }
}

ServiceState RequestedState(int sig) {
  if (sig == SIGUSR1) return kPausePending;
  if (sig == SIGUSR2) return kContinuePending;
  return kStopPending;
}

// "-" or "/" and one character.
bool IsSwitch(const std::string& arg) { return arg.size() == 2 && (arg[0] == '-' || arg[0] == '/'); }

ServiceState Traced(ServiceState state) {
  ServiceTrace("Control request received " + Hex8(state));
  return state;
}

// Carries out one control request; the state that follows it.
ServiceState Carry(ServiceState state, ServiceWorker& worker, const MainOptions& options) {
  switch (state) {
    case kStartPending:
      Notify(options, "READY=1\nSTATUS=" + worker.Start(options.plugins));
      return kRunning;
    case kContinuePending:
      worker.Resume();
      Notify(options, "STATUS=Running");
      return kRunning;
    case kPausePending:
      worker.Pause();
      Notify(options, "STATUS=Paused");
      return kPaused;
    default:
      return state;
  }
}

// Without its settings a program folder would serve an empty site on the
// default port; the owner is told what is missing and how to lay one out.
bool ProgramFolderHasSettings() {
  const std::string settings = ProgramFolder() + "settings/system.db.txt";
  if (::access(settings.c_str(), R_OK) == 0) return true;
  std::fprintf(stderr,
               "qhservice: %s is not a program folder: %s is missing or unreadable.\n"
               "Lay one out from the source with \"cmake --install build --prefix DIR\" (or run "
               "scripts/run.sh for a demo), then start DIR/qhservice -a.\n",
               ProgramFolder().c_str(), settings.c_str());
  return false;
}

// Drives the worker through start, pause, continue and stop until a stop is
// asked for or the worker ends; the exit status.
int ServiceMain(const std::vector<std::string>& args, const MainOptions& options) {
  if (!ProgramFolderHasSettings()) return 1;
  for (const std::string& arg : args)
    if (IsSwitch(arg) && std::tolower(static_cast<unsigned char>(arg[1])) == 'l') SetServiceTrace(true);
  ServiceTrace("Service Main Here");
  const sigset_t set = ControlSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  const std::string pid_file = ServerPidFile(ProgramFolder());
  if (options.pid_file) platform::WritePidFile(pid_file);
  ServiceWorker worker;
  worker.OnEnd([control = pthread_self()] { pthread_kill(control, WorkerEndedSignal()); });
  ServiceState state = Carry(Traced(kStartPending), worker, options);
  while (state != kStopPending) {
    const int sig = WaitForControl(set, worker);
    if (sig == 0) break;  // the worker ended by itself
    state = Carry(Traced(RequestedState(sig)), worker, options);
  }
  Notify(options, "STOPPING=1\nSTATUS=Stopping");
  worker.Stop();
  if (options.pid_file) platform::RemoveOwnPidFile(pid_file);
  // A server that could not be made is a failure the service manager may retry.
  return state == kStopPending ? 0 : 1;
}

// The test body: a beep every 2 seconds until SIGTERM or SIGINT.
void DefaultBody() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  const timespec two_seconds{2, 0};
  while (sigtimedwait(&set, nullptr, &two_seconds) < 0) {
    std::fputc('\a', stdout);
    std::fflush(stdout);
  }
}

std::string ProgramPath() { return ProgramFolder() + "qhservice"; }

void PrintWarning(const std::string& text, const std::string& title) {
  std::fprintf(stderr, "%s\n%s\n", title.c_str(), text.c_str());
}

// One switch; false when it ended the program with a failure.
bool ProcessSwitch(const std::string& arg) {
  if (!IsSwitch(arg)) throw std::runtime_error("Invalid parameter " + arg);
  switch (std::toupper(static_cast<unsigned char>(arg[1]))) {
    case 'D': return UninstallService(kServiceName, PrintWarning);
    case 'G': StartServiceByName(kServiceName); return true;
    case 'I': InstallService(kServiceName, kServiceName, ProgramPath()); return true;
    case 'L': SetServiceTrace(true); return true;
    case 'N': return ServiceMain({ProgramPath()}, {.pid_file = true}) == 0;
    case 'R': DefaultBody(); return true;
    case 'S': StopServiceByName(kServiceName); return true;
    default: throw std::runtime_error("Unknown switch " + arg);
  }
}

// Started without arguments: systemd runs us as the service.
int RunAsService() {
  if (!std::getenv("NOTIFY_SOCKET") && !std::getenv("INVOCATION_ID")) {
    std::fprintf(stderr,
                 "qhservice: not started by the service manager; \"qhservice -a\" serves in the "
                 "foreground, \"qhservice -i\" installs the service\n");
    return 1;
  }
  return ServiceMain({}, {.notify = true});
}

}  // namespace

// Two servers on one program folder would both write its files: the second
// one refuses to start and says which process holds the folder.
bool AnotherServerHoldsTheFolder() {
  const std::string folder = ProgramFolder();
  const int other = platform::LivePidFromFile(ServerPidFile(folder), folder + "qhservice");
  if (other == 0) return false;
  const auto port =
      platform::RegistryRead(platform::Hive::LocalMachine, "\\software\\quillhaven\\", "port");
  std::fprintf(stderr,
               "qhservice: another server (pid %d%s) already serves %s; stop it first "
               "(kill %d)\n",
               other, port ? (", port " + *port).c_str() : "", folder.c_str(), other);
  return true;
}

int RunForeground(bool with_plugins) {
  if (AnotherServerHoldsTheFolder()) return 1;
  return ServiceMain({}, {.pid_file = true, .plugins = with_plugins});
}

int RunServiceCommandLine(int argc, char** argv) {
  if (argc < 2) return RunAsService();
  try {
    for (int i = 1; i < argc; ++i)
      if (!ProcessSwitch(argv[i])) return 1;
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

}  // namespace qh
