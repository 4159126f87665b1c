/*
 * Runs the installed qhservice as a child process inside a throwaway copy of the program folder
 * and talks to it over loopback TCP. The constructor copies the folder and writes default
 * settings, and tests then add files with WriteFile and WriteSettings. Start forks the server and
 * polls the registry file until a port appears, and Send, Get and SendAndWait then use that port.
 * Stop, also run by the destructor, ends the child before the folder is removed.
 */
#include "server_harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "common/records/record_file.h"
#include "common/records/records.h"

namespace qh::test {

namespace fs = std::filesystem;

namespace {

// Bytes are shifted into val, and whenever six or more bits are waiting, the top six become one
// output character. For the single byte 77, bits reaches 2 and index 19 is written. The 2 bits
// left over, padded with zeros, give index 16, and two '=' fill the output to four characters.
std::string Base64(const std::string& in) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned val = 0;
  int bits = -6;
  for (unsigned char c : in) {
    val = (val << 8) + c;
    bits += 8;
    while (bits >= 0) {
      out += k[(val >> bits) & 0x3F];
      bits -= 6;
    }
  }
  if (bits > -6) out += k[((val << 8) >> (bits + 8)) & 0x3F];
  while (out.size() % 4) out += '=';
  return out;
}

}  // namespace

std::string BasicAuth(const std::string& user, const std::string& password) {
  return "Authorization: Basic " + Base64(user + ":" + password) + "\r\n";
}

ServerHarness::ServerHarness() {
  const char* installed = std::getenv("QH_TEST_PROGRAM_DIR");
  if (!installed) throw std::runtime_error("QH_TEST_PROGRAM_DIR is not set");
  char pattern[] = "/tmp/qh-it-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  fs::copy(installed, dir_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::create_directories(dir_ / "registry");
  // Through WriteSettings, the defaults also bind port 0 on 127.0.0.1.
  WriteSettings("{firstrun=done}");
}

ServerHarness::~ServerHarness() {
  Stop();
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(dir_, ec);
}

void ServerHarness::WriteFile(const std::string& relative, const std::string& bytes) const {
  fs::path p = dir_ / relative;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ServerHarness::ReadFile(const std::string& relative) const {
  std::string bytes;
  ReadWholeFile((dir_ / relative).string(), bytes);
  return bytes;
}

void ServerHarness::WriteSettings(const std::string& serverconf_fields,
                                  const std::string& more_records) {
  std::string serverconf = "{const=serverconf}" + serverconf_fields;
  // Port 0 lets the system pick a free port, and Start learns the real one from the registry.
  if (GetField(serverconf, "bindport").empty()) SetField(serverconf, "bindport", "0");
  if (GetField(serverconf, "bindip").empty()) SetField(serverconf, "bindip", "127.0.0.1");
  WriteFile("settings/system.db.txt", serverconf + "\r\n" + more_records);
}

std::string ServerHarness::RegistryPort() const {
  RecordTable table;
  LoadRecordList((dir_ / "registry/machine.reg.txt").string(), table);
  for (const auto& r : table)
    if (HasField(r, "name", "port")) return GetField(r, "value");
  return {};
}

void ServerHarness::Start(const char* mode) {
  // A registry file left by an earlier Start would give a stale port, so it is removed before the
  // child runs.
  fs::remove(dir_ / "registry/machine.reg.txt");
  const std::string exe = (dir_ / "qhservice").string();
  const std::string registry = (dir_ / "registry").string();
  pid_ = ::fork();
  // In the child, the registry root is set, stdout goes to server.out and qhservice replaces the
  // process with mode as its only argument. If exec fails, the child leaves with 127.
  if (pid_ == 0) {
    ::setenv("QH_REGISTRY_ROOT", registry.c_str(), 1);
    std::string log = (dir_ / "server.out").string();
    FILE* out = std::freopen(log.c_str(), "w", stdout);
    (void)out;
    ::execl(exe.c_str(), exe.c_str(), mode, nullptr);
    ::_exit(127);
  }
  // At most 500 polls 10 ms apart, about 5 seconds. A child that has already exited fails the
  // start at once.
  for (int i = 0; i < 500; ++i) {
    std::string port = RegistryPort();
    if (!port.empty()) {
      port_ = std::stoi(port);
      return;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("qhservice ended at start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("qhservice did not write its port");
}

void ServerHarness::Stop() {
  // A pid_ of -1 means no server is running, so a second Stop, or the destructor after Stop, does
  // nothing.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  // After SIGTERM the child gets up to 300 polls of 10 ms, about 3 seconds. If it is still running
  // after that, it is killed and reaped with a blocking wait.
  for (int i = 0; i < 300 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (::waitpid(pid_, &status, WNOHANG) == 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

namespace {

std::string Exchange(int port, const std::string& raw, bool shut_write, int seconds) {
  const int fd = ConnectLoopback(port);
  if (fd < 0) throw std::runtime_error("connect failed");
  // A timeout makes recv fail, which ends the read loop with whatever has arrived so far.
  timeval tv{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  size_t sent = 0;
  while (sent < raw.size()) {
    // MSG_NOSIGNAL makes a connection the server already closed return an error instead of raising
    // SIGPIPE. Sending stops, but the answer is still read.
    ssize_t n = ::send(fd, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  // The whole request is out: a request the server waits on ends here.
  if (shut_write) ::shutdown(fd, SHUT_WR);
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace

std::string ServerHarness::Send(const std::string& raw) const { return Exchange(port_, raw, true, 10); }

std::string ServerHarness::SendAndWait(const std::string& raw) const {
  return Exchange(port_, raw, false, 3);
}

std::string ServerHarness::Get(const std::string& target, const std::string& headers) const {
  return Send("GET " + target + " HTTP/1.0\r\n" + headers + "\r\n");
}

// Returns everything after the first blank line, so when several answers share a connection the
// later ones are included.
std::string ServerHarness::Body(const std::string& answer) {
  size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// Each quote becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string RunCommand(const std::string& command) {
  std::string out;
  // A failed popen gives an empty result.
  if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ::pclose(pipe);
  }
  return out;
}

}  // namespace qh::test
