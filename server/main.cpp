// qhservice: the server program. "-a" runs it in the foreground.
#include <asio.hpp>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <exception>
#include <string>

#include "common/app_path.h"
#include "common/records.h"
#include "server/server.h"

namespace {

int RunForeground(bool with_plugins) {
  asio::io_context io(1);
  qh::TServer server(io);
  if (with_plugins) server.LoadPlugins();
  if (!server.StartHttp()) {
    std::fprintf(stderr, "qhservice: cannot listen for HTTP on port %s or 8080\n",
                 qh::GetField(server.serverconf, "bindport", "80").c_str());
  } else {
    std::printf("Quillhaven serves %s on http://localhost:%u/\n", qh::ProgramFolder().c_str(),
                server.http().BoundPort());
    std::fflush(stdout);
  }
  // A failure to listen for FTP leaves the web side running.
  if (unsigned short ftp_port = server.StartFtp()) {
    std::printf("Quillhaven serves FTP on ftp://localhost:%u/\n", ftp_port);
    std::fflush(stdout);
  }
  asio::signal_set stop(io, SIGINT, SIGTERM);
  stop.async_wait([&io](const asio::error_code&, int) { io.stop(); });
  // Requests catch their own errors; this keeps anything that slips past a
  // handler from ending the server for everyone else.
  for (;;) {
    try {
      io.run();
      return 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "qhservice: %s\n", e.what());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  if (argc > 1 && std::strcmp(argv[1], "-a") == 0) return RunForeground(true);
  // "-p" first: the server runs without its plug-ins (their folders serve files only).
  if (argc > 1 && std::strcmp(argv[1], "-p") == 0) return RunForeground(false);
  std::fprintf(stderr,
               "usage: qhservice -a   run the server in the foreground\n"
               "       (installing it as a system service comes with the service switches)\n");
  return 2;
}
