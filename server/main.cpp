// qhservice: the server program. "-a" runs it in the foreground; the service
// switches and the service itself are in server/service/.
#include <csignal>
#include <cstring>

#include "server/service/service_main.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  if (argc > 1 && std::strcmp(argv[1], "-a") == 0) return qh::RunForeground();
  return qh::RunServiceCommandLine(argc, argv);
}
