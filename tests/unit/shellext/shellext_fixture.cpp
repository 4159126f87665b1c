#include "unit/shellext/shellext_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/records/record_file.h"
#include "platform/registry.h"

// Handed to posix_spawn, so children inherit this process's environment, including the
// QH_REGISTRY_ROOT that SetUp sets.
extern char** environ;

namespace qh::test {

namespace fs = std::filesystem;

namespace {

// Writes its arguments NUL-separated to calls/<pid>, renamed into place whole.
constexpr char kStandInSetup[] =
    "#!/bin/sh\n"
    "dir=\"$(dirname \"$0\")/calls\"\n"
    "mkdir -p \"$dir\"\n"
    "printf '%s\\0' \"$@\" > \"$dir/.$$\" && mv \"$dir/.$$\" \"$dir/$$\"\n";

// printf '%s\0' ends every argument with a NUL, so each piece ends at a NUL. Bytes after the last
// NUL are not returned, and a text with no NUL gives an empty vector.
std::vector<std::string> SplitNul(const std::string& bytes) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nul = bytes.find('\0'); nul != std::string::npos; nul = bytes.find('\0', start)) {
    out.push_back(bytes.substr(start, nul - start));
    start = nul + 1;
  }
  return out;
}

}  // namespace

int RunProgram(const std::vector<std::string>& argv, std::string* output, const std::string& cwd) {
  int pipefd[2];
  // O_CLOEXEC keeps both pipe ends out of the child; only the copies that dup2 makes on 1 and 2
  // stay open there.
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdout and stderr share one pipe, so `output` holds both streams, interleaved as the child
  // wrote them.
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 2);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn, not posix_spawnp, so argv[0] is used as a path and PATH is not searched.
  int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipefd[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) text.append(buf, n);
  ::close(pipefd[0]);
  if (output) *output = text;
  // When the spawn fails no writer is left, so the read loop above has already ended on end of
  // file. Any captured text is still handed back.
  if (rc != 0) return -1;
  int status = 0;
  // Waits after the pipe is drained, so a child that prints more than the pipe holds cannot block
  // on a full pipe.
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The base SetUp must run first, because Write and Path need the temporary folder.
void StandInSetupTest::SetUp() {
  TempFolderTest::SetUp();
  std::string setup = Write("app/qhsetup", kStandInSetup);
  ::chmod(setup.c_str(), 0755);
  ::setenv("QH_REGISTRY_ROOT", Path("registry").c_str(), 1);
  // The setup program records the folder with a trailing separator.
  ASSERT_TRUE(platform::RegistryWrite(platform::Hive::LocalMachine, "\\software\\quillhaven\\",
                                      "appdir", AppDir() + "/"));
}

// Unsets the override before the temporary folder goes, so no later test reads a registry under a
// removed path.
void StandInSetupTest::TearDown() {
  ::unsetenv("QH_REGISTRY_ROOT");
  TempFolderTest::TearDown();
}

std::vector<std::pair<int, std::vector<std::string>>> StandInSetupTest::WaitForCalls(
    size_t count) const {
  const fs::path calls = Path("app/calls");
  std::vector<std::pair<int, std::vector<std::string>>> found;
  // Every pass rebuilds the list from scratch. When the deadline passes, whatever has been found
  // is returned, even if it is fewer than `count`.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    found.clear();
    // With an error code, a calls folder that does not exist yet gives an empty pass instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(calls, ec)) {
      std::string name = entry.path().filename().string();
      std::string bytes;
      // Names starting with '.' are records the script is still writing before its rename, so only
      // whole records are read.
      if (name.front() != '.' && ReadWholeFile(entry.path().string(), bytes))
        found.emplace_back(std::atoi(name.c_str()), SplitNul(bytes));
    }
    if (found.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return found;
}

std::string StandInSetupTest::Folder(const std::string& name) const {
  fs::create_directories(dir_ / name);
  return Path(name);
}

}  // namespace qh::test
