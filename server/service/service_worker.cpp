#include "server/service/service_worker.h"

#include <cstdio>
#include <exception>
#include <future>
#include <stdexcept>

#include "common/files/app_path.h"
#include "common/records/records.h"
#include "server/descriptor_budget.h"
#include "server/server.h"
#include "server/http/connection_presence.h"
#include "server/settings/folder_name_watch.h"
#include "server/access/desktop_key.h"
#include "server/service/private_folders.h"

namespace qh {

namespace {

// Opens the listeners; the text tells the status line what is served. A
// server with no HTTP listener has nothing to serve: it throws the cause and
// how to choose another port, and the program ends with a failure.
std::string StartListening(Server& server) {
  if (!server.StartHttp())
    throw std::runtime_error("cannot listen for HTTP: " + server.HttpFailure() +
                             ".\nChoose a free port: set {bindport=8081} (for example) in the "
                             "{const=serverconf} line of " +
                             ProgramFolder() + "settings/system.db.txt, then start again.");
  const unsigned port = server.http().BoundPort();
  std::printf("Quillhaven serves %s on http://localhost:%u/\n", ProgramFolder().c_str(), port);
  std::string status = "Serving HTTP on port " + std::to_string(port);
  // HTTPS is optional: a failure is logged and the plain server goes on.
  if (unsigned short https_port = server.StartHttps()) {
    std::printf("Quillhaven serves HTTPS on https://localhost:%u/\n", https_port);
    status += ", HTTPS on port " + std::to_string(https_port);
  }
  // A failure to listen for FTP leaves the web side running.
  if (unsigned short ftp_port = server.StartFtp()) {
    std::printf("Quillhaven serves FTP on ftp://localhost:%u/\n", ftp_port);
    status += ", FTP on port " + std::to_string(ftp_port);
  }
  std::fflush(stdout);
  return status;
}

}  // namespace

std::string ServiceWorker::Start(bool load_plugins) {
  std::promise<std::string> started;
  std::future<std::string> result = started.get_future();
  thread_ = std::thread(
      [this, load_plugins, started = std::move(started)]() mutable { Run(started, load_plugins); });
  return result.get();
}

void ServiceWorker::Run(std::promise<std::string>& started, bool load_plugins) {
  bool told = false;
  try {
    if (const std::string line = MakeFoldersPrivate(ProgramFolder()); !line.empty())
      std::fprintf(stderr, "qhservice: %s\n", line.c_str());
    if (const std::string error = RenewDesktopKey(ProgramFolder()); !error.empty())
      std::fprintf(stderr, "qhservice: %s\n", error.c_str());
    // Before the server: the folders it holds are watched from their first load.
    FolderNameWatch folder_names(io_);
    connection_presence = {&FolderNameWatch::Wanted, &FolderNameWatch::Unwanted};
    Server server(io_, LimitsForDescriptors());
    if (load_plugins) server.LoadPlugins();
    std::string status = StartListening(server);
    server_ = &server;
    told = true;
    started.set_value(status);
    RunRequests();
    server_ = nullptr;
  } catch (const std::exception& e) {
    server_ = nullptr;
    std::fprintf(stderr, "qhservice: %s\n", e.what());
    if (!told) started.set_value(std::string("Could not start: ") + e.what());
  }
  ended_ = true;
  if (on_end_) on_end_();
}

void ServiceWorker::RunRequests() {
  // Requests catch their own errors; this keeps anything that slips past a
  // handler from ending the server for everyone else.
  for (;;) {
    try {
      io_.run();
      return;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "qhservice: %s\n", e.what());
    }
  }
}

void ServiceWorker::Pause() {
  if (Server* server = server_) server->Pause();
}

void ServiceWorker::Resume() {
  if (Server* server = server_) server->Resume();
}

void ServiceWorker::Stop() {
  if (!thread_.joinable()) return;
  Resume();
  io_.stop();
  thread_.join();
}

}  // namespace qh
