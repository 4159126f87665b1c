// qhservice: the server program. "-a" runs it in the foreground; the service
// switches and the service itself are in server/service/.
#include <csignal>
#include <cstring>

#include "server/service/service_main.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  if (argc > 1 && std::strcmp(argv[1], "-a") == 0) return qh::RunForeground();
  // "-p" first: the server runs without its plug-ins.
  if (argc > 1 && std::strcmp(argv[1], "-p") == 0) return qh::RunForeground(false);
  return qh::RunServiceCommandLine(argc, argv);
}
