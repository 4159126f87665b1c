// A second server on the same program folder refuses to start and says why;
// --help and --version answer as command-line programs do.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "server_harness.h"

namespace qh::test {
namespace {

// Runs a command and returns its exit status and everything it printed.
std::pair<int, std::string> RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  char buffer[512];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  const int status = pipe ? ::pclose(pipe) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(SecondServer, RefusesWhileAnotherHoldsTheFolder) {
  ServerHarness server;
  server.Start();
  const std::string exe = (server.dir() / "qhservice").string();
  const std::string env = "QH_REGISTRY_ROOT=" + (server.dir() / "registry").string() + " ";
  const auto [status, out] = RunCommand(env + "timeout 10 " + exe + " -a");
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("another server (pid "), std::string::npos) << out;
  EXPECT_NE(out.find("port " + std::to_string(server.port())), std::string::npos) << out;
  // The first server still answers.
  EXPECT_EQ(server.Get("/nothing-here").rfind("HTTP/1.0 404", 0), 0u);

  EXPECT_EQ(RunCommand(exe + " --version").first, 0);
  EXPECT_NE(RunCommand(exe + " --help").second.find("usage: qhservice -a"), std::string::npos);
}

}  // namespace
}  // namespace qh::test
