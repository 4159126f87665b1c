// qhservice: the server program. "-a" runs it in the foreground; the service
// switches and the service itself are in server/service/.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "server/service/service_main.h"
#include "server/version.h"

namespace {

constexpr const char* kUsage =
    "usage: qhservice -a    serve in the foreground (Ctrl+C stops)\n"
    "       qhservice -p    the same, without the plug-ins\n"
    "       qhservice -i    install and start the system service   -d  stop and remove it\n"
    "       qhservice -g    start the service                      -s  stop it\n"
    "       qhservice -n    run the service in the foreground      -l  trace to logs/svc.log\n"
    "       qhservice -h | --help | --version\n"
    "The program folder is the folder of this program; its settings are in\n"
    "settings/system.db.txt (bindip, bindport) and its logs in logs/.\n";

bool Is(const char* arg, const char* name) { return std::strcmp(arg, name) == 0; }

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  if (argc > 1 && (Is(argv[1], "--help") || Is(argv[1], "-h"))) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc > 1 && Is(argv[1], "--version")) {
    std::printf("qhservice %s\n", qh::ProgramVersion());
    return 0;
  }
  if (argc > 1 && Is(argv[1], "-a")) return qh::RunForeground();
  // "-p" first: the server runs without its plug-ins.
  if (argc > 1 && Is(argv[1], "-p")) return qh::RunForeground(false);
  return qh::RunServiceCommandLine(argc, argv);
}
