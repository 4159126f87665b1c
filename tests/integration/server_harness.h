// Runs the real qhservice on a private copy of the installed program folder
// and talks to it over real sockets.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace qh::test {

class ServerHarness {
 public:
  // Copies the installed program folder (QH_TEST_PROGRAM_DIR) into a new
  // temporary folder; the server is not started yet.
  ServerHarness();
  ~ServerHarness();

  // Writes a file below the program folder (folders are created).
  void WriteFile(const std::string& relative, const std::string& bytes) const;
  std::string ReadFile(const std::string& relative) const;
  // Replaces settings/system.db.txt; the serverconf record gets bindport 0 unless it names one.
  void WriteSettings(const std::string& serverconf_fields, const std::string& more_records = "");
  // Starts qhservice (-a, or another first argument) and waits until its port
  // is in the registry.
  void Start(const char* mode = "-a");
  void Stop();

  // Sends raw request bytes and returns everything until the server closes.
  std::string Send(const std::string& raw) const;
  // Sends raw request bytes, keeps the connection open for writing, and returns
  // what arrives until the server closes or 3 seconds pass.
  std::string SendAndWait(const std::string& raw) const;
  // A GET with HTTP/1.0 and the given extra header lines (each ending in CRLF).
  std::string Get(const std::string& target, const std::string& headers = "") const;
  // The body of an answer (after the first empty line).
  static std::string Body(const std::string& answer);

  const std::filesystem::path& dir() const { return dir_; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string RegistryPort() const;

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// Text in single quotes for a shell command line.
std::string ShellQuoted(const std::string& text);
// Runs a shell command; its output and error output together.
std::string RunCommand(const std::string& command);

// Basic credentials as an Authorization header line.
std::string BasicAuth(const std::string& user, const std::string& password);

// A TCP connection to the loopback address on `port`: its descriptor, or -1.
int ConnectLoopback(int port);

}  // namespace qh::test
