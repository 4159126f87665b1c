// A program folder in a temporary folder, with the registry hives, the
// autostart folder and the service manager pointed at stand-ins inside it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/support/service_control.h"
#include "setup/core/server_registration.h"
#include "support/temp_folder_test.h"

namespace qh::setup::test {

class SetupFolderTest : public qh::test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    folder_ = Path("prog") + "/";
    std::filesystem::create_directories(folder_);
    ::setenv("QH_REGISTRY_ROOT", Path("reg").c_str(), 1);
    ::setenv("QH_AUTOSTART_DIR", Path("autostart").c_str(), 1);
    std::filesystem::create_directories(Path("autostart"));
  }
  void TearDown() override {
    ::unsetenv("QH_REGISTRY_ROOT");
    ::unsetenv("QH_AUTOSTART_DIR");
    TempFolderTest::TearDown();
  }

  // A waiter that only writes the waits down.
  Sleeper Recorder() {
    return [this](int ms) { waits_.push_back(ms); };
  }

  // A stand-in systemctl that records its calls in "calls"; is-enabled answers
  // from the file "state" (none: the unit does not exist); a file "fail" makes
  // every other call fail.
  void UseStandInSystemd() {
    Write("bin/systemctl",
          "#!/bin/sh\n"
          "d=$(dirname \"$0\")\n"
          "echo \"$*\" >> \"$d/calls\"\n"
          "if [ \"$1\" = is-enabled ]; then\n"
          "  s=$(cat \"$d/state\" 2>/dev/null)\n"
          "  [ -z \"$s\" ] && { echo not-found; exit 1; }\n"
          "  echo \"$s\"; [ \"$s\" = enabled ] && exit 0; exit 1\n"
          "fi\n"
          "if [ -f \"$d/fail\" ]; then cat \"$d/fail\" >&2; exit 1; fi\n"
          "exit 0\n");
    ::chmod(Path("bin/systemctl").c_str(), 0755);
    std::filesystem::create_directories(Path("units"));
    UseSystemdPaths({Path("bin/systemctl"), Path("units")});
  }
  void SetServiceState(const std::string& state) { Write("bin/state", state + "\n"); }
  std::string SystemctlCalls() const { return Read(Path("bin/calls")); }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string folder_;
  std::vector<int> waits_;
};

}  // namespace qh::setup::test
