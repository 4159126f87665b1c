// The service layer's own pieces: error texts, unit names and unit text,
// autostart entries and pid files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "common/records/record_file.h"
#include "common/support/service_control.h"
#include "platform/autostart.h"
#include "platform/pid_file.h"
#include "platform/service_manager.h"
#include "support/temp_folder_test.h"

namespace qh {
namespace {

// The text is "Error" and the code, then " : " and either the system's text for that error number
// or the given message. A number with no system text gives the bare code.
TEST(ServiceErrorTest, ErrorsReadAsCodeAndTheSystemsText) {
  EXPECT_STREQ(ENTException(13).what(), "Error 13 : Permission denied");
  EXPECT_STREQ(ENTException(2).what(), "Error 2 : No such file or directory");
  EXPECT_STREQ(ENTException(99999).what(), "Error 99999") << "a code without a text";
  EXPECT_STREQ(ENTException(1, "Unit x.service not found.").what(),
               "Error 1 : Unit x.service not found.");
  EXPECT_EQ(ENTException(5).code(), 5);
}

// Both names come out in lower case: the trailing " Service" word is dropped from the first, and
// in the second the space and the slash both become dashes.
TEST(ServiceUnitTest, NamesAndPathsReachSystemdUnchanged) {
  EXPECT_EQ(platform::UnitName("Quillhaven Service"), "quillhaven.service");
  EXPECT_EQ(platform::UnitName("My Web/Server"), "my-web-server.service");

  // Paths are quoted and each '%' is doubled so that systemd's specifier expansion gives back the
  // literal path. ReadWritePaths loses the trailing slash.
  platform::ServiceUnit unit{"Quillhaven Service", "/home/ann/my 100% site/qhservice",
                             "/home/ann/my 100% site/", "ann"};
  const std::string text = platform::UnitText(unit);
  EXPECT_NE(text.find("ExecStart=\"/home/ann/my 100%% site/qhservice\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ReadWritePaths=\"/home/ann/my 100%% site\"\n"), std::string::npos);
  EXPECT_NE(text.find("User=ann\n"), std::string::npos);

  // With no user there is no User= line at all.
  unit.user.clear();
  EXPECT_EQ(platform::UnitText(unit).find("User="), std::string::npos)
      << "a program folder owned by root runs as root";
}

// Each test gets its own folder in dir_, with Path and Write helpers from TempFolderTest.
class ServiceFilesTest : public test::TempFolderTest {};

// QH_AUTOSTART_DIR points the entries at the test folder. A read with no entry tests false;
// otherwise it returns the command line joined by spaces, while the file quotes the program path
// because it holds a space. Deleting an entry that is already gone also succeeds.
TEST_F(ServiceFilesTest, AutostartEntriesKeepTheirCommandLine) {
  ::setenv("QH_AUTOSTART_DIR", dir_.c_str(), 1);
  EXPECT_FALSE(platform::ReadAutostartEntry("Quillhaven"));
  ASSERT_TRUE(platform::WriteAutostartEntry("Quillhaven", {"/opt/my site/qhservice", "-a"}));
  EXPECT_EQ(platform::ReadAutostartEntry("Quillhaven"), "/opt/my site/qhservice -a");
  std::string entry;
  ReadWholeFile(Path("Quillhaven.desktop"), entry);
  EXPECT_NE(entry.find("\nExec=\"/opt/my site/qhservice\" -a\n"), std::string::npos) << entry;
  EXPECT_FALSE(platform::WriteAutostartEntry("Quillhaven", {"/x\nExec=/bin/evil", "-a"}))
      << "a line break would add a line of its own";
  EXPECT_TRUE(platform::DeleteAutostartEntry("Quillhaven"));
  EXPECT_TRUE(platform::DeleteAutostartEntry("Quillhaven")) << "already gone is gone";
  EXPECT_FALSE(platform::ReadAutostartEntry("Quillhaven"));
  ::unsetenv("QH_AUTOSTART_DIR");
}

// LivePidFromFile returns the pid in the file only when that process runs the named executable.
// Empty, unparsable, overflowing or zero contents give 0, and so does pid 1, which runs a
// different program.
TEST_F(ServiceFilesTest, APidFileIsObeyedOnlyForTheProgramItNames) {
  const std::string pid_file = Path("qhservice.pid");
  const std::string self = "/proc/self/exe";
  std::string exe(4096, '\0');
  // readlink does not add a NUL, so the length it returns trims the buffer to the path.
  exe.resize(static_cast<size_t>(::readlink(self.c_str(), exe.data(), exe.size())));
  ASSERT_TRUE(platform::WritePidFile(pid_file));
  EXPECT_EQ(platform::LivePidFromFile(pid_file, exe), ::getpid());
  EXPECT_EQ(platform::LivePidFromFile(pid_file, "/bin/sh"), 0) << "another program's pid";
  for (const char* bad : {"", "1\n", "abc", "99999999999999\n", "0\n"}) {
    Write("qhservice.pid", bad);
    EXPECT_EQ(platform::LivePidFromFile(pid_file, exe), 0) << bad;
  }
  // RemoveOwnPidFile deletes the file only when it names this process.
  Write("qhservice.pid", "1\n");
  platform::RemoveOwnPidFile(pid_file);
  EXPECT_TRUE(std::filesystem::exists(pid_file)) << "another server's file stays";
  platform::WritePidFile(pid_file);
  platform::RemoveOwnPidFile(pid_file);
  EXPECT_FALSE(std::filesystem::exists(pid_file));
}

// A member of the server's group may not look at the server account's
// /proc/<pid>/exe: it still sees that the server runs, by the process's first
// argument, but never gets a pid to signal from that.
TEST_F(ServiceFilesTest, AnotherAccountsServerIsSeenRunningByItsFirstArgument) {
  // As root, the test forks a server child that switches to one account and runs sleep. A second
  // child, the observer, runs under another account and checks what it can see of the server.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play two accounts";
  const pid_t server = ::fork();
  if (server == 0) {
    // Exit codes 3 to 7 each name the step that failed; the parent expects 0.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    ::execl("/bin/sleep", "/bin/sleep", "30", static_cast<char*>(nullptr));
    ::_exit(4);
  }
  const std::string pid_file = Path("qhservice.pid");
  Write("qhservice.pid", std::to_string(server) + "\n");
  ::chmod(dir_.c_str(), 0755);
  // Until the exec, the child still runs this test program.
  for (int i = 0; i < 500 && platform::LivePidFromFile(pid_file, "/bin/sleep") == 0; ++i) ::usleep(10000);
  // The loop above polls for up to 500 × 10 ms = 5 s until the server child has become /bin/sleep.
  const pid_t observer = ::fork();
  if (observer == 0) {
    if (::setgid(65533) != 0 || ::setuid(65533) != 0) ::_exit(3);
    if (platform::LivePidFromFile(pid_file, "/bin/sleep") != 0) ::_exit(5);  // exe is hidden
    // From outside, the pid is found through the process's first argument and must be the
    // server's; a different program name gives 0.
    if (platform::LivePidSeenFromOutside(pid_file, "/bin/sleep") != server) ::_exit(6);
    ::_exit(platform::LivePidSeenFromOutside(pid_file, "/bin/sh") == 0 ? 0 : 7);
  }
  // The parent waits for the observer before killing the server, so the server is alive for every
  // check the observer makes.
  int status = -1;
  ::waitpid(observer, &status, 0);
  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace qh
