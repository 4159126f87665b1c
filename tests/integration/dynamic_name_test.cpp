// The server keeps its dynamic host name at a real qhnamed: an update at start
// and the offline notice at stop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/records/record_file.h"
#include "common/records/records.h"
#include "server_harness.h"

namespace qh::test {
namespace {

using namespace std::chrono_literals;

// qhnamed from the same program folder, on a free loopback port.
class NameServiceProcess {
 public:
  NameServiceProcess(const std::filesystem::path& dir, const std::string& record_file) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      std::string exe = (dir / "qhnamed").string();
      ::execl(exe.c_str(), exe.c_str(), "-l", "127.0.0.1", "-p", "0", "-f", record_file.c_str(),
              nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    FILE* banner = ::fdopen(out[0], "r");
    char line[512] = {};
    if (std::fgets(line, sizeof line, banner) != nullptr)
      std::sscanf(line, "qhnamed answers on 127.0.0.1 port %d", &port_);
    std::fclose(banner);
  }
  ~NameServiceProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// Whether the running server has the HTTP client library mapped.
bool HasHttpClientLibrary(const ServerHarness& server) {
  std::ifstream maps("/proc/" + std::to_string(server.pid()) + "/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find("/libcurl") != std::string::npos;
}

std::string NamesRecord(const ServerHarness& server) {
  RecordTable names;
  LoadRecordList((server.dir() / "var/names.db.txt").string(), names);
  return names.empty() ? std::string() : names[0];
}

TEST(DynamicName, TheServerUpdatesAtStartAndSaysOfflineAtStop) {
  ServerHarness server;
  NameServiceProcess names(server.dir(), (server.dir() / "var/names.db.txt").string());
  ASSERT_GT(names.port(), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(names.port()) + "/";
  ASSERT_EQ(std::system(("curl -sf '" + base +
                         "api/dbzone.cgi?add=1&host=anna&domain=home&pw=ID7"
                         "&mail=na&port=80' >/dev/null")
                            .c_str()),
            0);
  server.WriteSettings("{firstrun=done}{name=anna}{uid=ID7}", "{const=dnszone}{redirect=" + base +
                                                                  "}{region=home}\r\n"
                                                                  "{const=build}{id=b42}\r\n");
  server.Start();
  std::string record;
  for (auto end = std::chrono::steady_clock::now() + 10s;
       GetField(record, "status") != "online" && std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(50ms))
    record = NamesRecord(server);
  EXPECT_EQ(GetField(record, "status"), "online") << record;
  EXPECT_EQ(GetField(record, "ip"), "127.0.0.1");
  EXPECT_EQ(GetField(record, "port"), std::to_string(server.port()));
  EXPECT_EQ(GetField(record, "version"), "OSUnknownVERb42");
  EXPECT_TRUE(HasHttpClientLibrary(server));

  auto stopping = std::chrono::steady_clock::now();
  server.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 3s);
  EXPECT_EQ(GetField(NamesRecord(server), "status"), "offline");
}

// The HTTP client library and everything it brings are half of an idle
// server's memory: a server without a dynamic name never opens it.
TEST(DynamicName, AServerWithoutANameNeverOpensTheHttpClient) {
  ServerHarness server;
  server.Start();
  ASSERT_NE(server.Get("/").find(" 200 "), std::string::npos);
  EXPECT_FALSE(HasHttpClientLibrary(server));
}

}  // namespace
}  // namespace qh::test
