// qhnamed: a small name service for dynamic host names, for owners who host
// their own and for tests.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/files/app_path.h"
#include "common/files/private_mode.h"
#include "namesvc/name_service.h"
#include "namesvc/name_transport.h"
#include "namesvc/port_probe.h"

namespace {

struct Options {
  std::string address = "0.0.0.0";
  std::string port = "8053";
  std::string record_file;
};

// Flags come in flag-value pairs; a flag without a value, or an unknown flag, makes main print the
// usage and exit with 2. A repeated flag keeps its last value.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    if (i + 1 >= argc) return false;
    std::string value = argv[i + 1];
    if (std::strcmp(argv[i], "-l") == 0)
      options.address = value;
    else if (std::strcmp(argv[i], "-p") == 0)
      options.port = value;
    else if (std::strcmp(argv[i], "-f") == 0)
      options.record_file = value;
    else
      return false;
    // Skips the value just consumed.
    ++i;
  }
  // Filled in only after the loop, so any -f given wins.
  if (options.record_file.empty()) options.record_file = qh::ProgramFolder() + "var/names.db.txt";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: qhnamed [-l address] [-p port] [-f record file]\n"
                 "       defaults: 0.0.0.0, 8053, <program folder>/var/names.db.txt\n");
    return 2;
  }
  // The signals are taken by sigwait below, not by a handler on some thread.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocked before the transport starts its threads, which inherit this mask, so only sigwait
  // receives these signals.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // A write to a closed peer then returns an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);

  // The records hold every name's password hash: owner-only, whatever made the file.
  qh::MakeFilePrivate(options.record_file);
  qh::namesvc::NameService service(options.record_file,
                                   [](const std::string& address, unsigned short port) {
                                     return qh::namesvc::ProbeTcpPort(address, port);
                                   });
  // service is declared first, so it is destroyed after the transport whose handler refers to it.
  qh::namesvc::NameTransport transport(
      [&service](const qh::namesvc::NameRequest& request) { return service.Handle(request); });
  if (!transport.Listen(options.address, options.port)) {
    std::fprintf(stderr, "qhnamed: cannot listen on %s port %s\n", options.address.c_str(),
                 options.port.c_str());
    return 1;
  }
  // Port() gives the bound port, which differs from the option when "-p 0" picks one.
  std::printf("qhnamed answers on %s port %u, names in %s\n", options.address.c_str(),
              transport.Port(), options.record_file.c_str());
  // Makes the line visible at once when stdout is a pipe or file.
  std::fflush(stdout);
  transport.Start();
  int signal = 0;
  sigwait(&stop_signals, &signal);
  // Joins the serving threads before main returns.
  transport.Stop();
  return 0;
}
