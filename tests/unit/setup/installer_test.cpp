// Installing from the staging folder, upgrading, refusing a disabled service,
// removing; with the log lines other people read when an installation failed.
#include "setup/core/installer.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/autostart.h"
#include "platform/registry.h"
#include "setup_fixture.h"

namespace qh::setup::test {
namespace {

namespace fs = std::filesystem;

class InstallerTest : public SetupFolderTest {
 protected:
  // A staged release: a program, a new file, a replaced file, a plug-in and
  // a settings folder that must not replace the owner's.
  void StageRelease() {
    // The installed copy sits directly in prog/ and the staged release under prog/exe_/;
    // InstallProgram moves the staged files over the installed ones.
    Write("prog/readme.txt", "old");
    Write("prog/settings/user.db.txt", "{user=ann}");
    Write("prog/plugins/rooms/old.so", "old plug-in");
    Write("prog/exe_/readme.txt", "new");
    Write("prog/exe_/qhnew", "program");
    // The server the registration runs: root registers only a program that is there.
    Write("prog/exe_/qhservice", "server");
    // A settings file that already exists in prog/settings; the fresh-install test expects the
    // owner's copy kept and this shipped one left behind in exe_.
    Write("prog/exe_/settings/user.db.txt", "{user=shipped}");
    Write("prog/exe_/plugins/rooms/rooms.so", "new plug-in");
    Write("prog/exe_/plugins/notes/notes.so", "notes");
  }
  // A server that writes down how it was started.
  void WriteStandInServer() {
    // The script writes its arguments as one line to a file "started" beside itself, so a test can
    // poll for that file and read the flags, for example "-a\n".
    Write("prog/qhservice", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/started\"\n");
    ::chmod(Path("prog/qhservice").c_str(), 0755);
  }
  // Splits log.txt at each CR LF and removes each consumed line with its terminator; for
  // "start\r\nend\r\n" this gives {"start", "end"} and leaves text empty, while a last line
  // without CR LF stays in text and fails the check below.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::string text = Read(folder_ + "log.txt"), line;
    for (size_t at = 0; (at = text.find("\r\n")) != std::string::npos; text.erase(0, at + 2))
      lines.push_back(text.substr(0, at));
    EXPECT_EQ(text, "") << "every line ends with CR LF";
    return lines;
  }
  bool Exists(const std::string& name) const { return fs::exists(Path(name)); }
};

// With no autostart entry and no callbacks, InstallProgram treats the folder as fresh and returns
// true; files move one by one, so plug-in folders merge and settings that already exist are kept.
TEST_F(InstallerTest, FreshInstallMovesTheStagedFilesRegistersAndRecordsTheFolder) {
  StageRelease();
  ServerRegistration server(folder_, false, Recorder());
  server.set_elevate(false);
  Installer installer(folder_, server, {});
  EXPECT_TRUE(installer.InstallProgram()) << "a fresh installation is configured";

  EXPECT_EQ(Read(Path("prog/readme.txt")), "new");
  EXPECT_EQ(Read(Path("prog/qhnew")), "program");
  EXPECT_EQ(Read(Path("prog/settings/user.db.txt")), "{user=ann}") << "owner's settings kept";
  EXPECT_EQ(Read(Path("prog/plugins/rooms/rooms.so")), "new plug-in");
  EXPECT_EQ(Read(Path("prog/plugins/rooms/old.so")), "old plug-in");
  EXPECT_EQ(Read(Path("prog/plugins/notes/notes.so")), "notes");
  // The whole plug-in tree could move, so its staged folder is gone, unlike exe_/settings.
  EXPECT_FALSE(Exists("prog/exe_/plugins"));
  EXPECT_TRUE(Exists("prog/exe_/settings/user.db.txt")) << "what could not move stays staged";

  // Registration writes the autostart entry as the server path plus "-a" and records the folder
  // under appdir.
  EXPECT_EQ(platform::ReadAutostartEntry(kServerRunEntry).value_or(""), folder_ + "qhservice -a");
  EXPECT_EQ(platform::RegistryRead(platform::Hive::LocalMachine, kProgramKey, "appdir").value_or(""),
            folder_);

  std::vector<std::string> lines = LogLines();
  // The log's fixed opening up to the first move; one line per moved file follows, so only the
  // head and the tail are compared exactly.
  const std::vector<std::string> head = {"start", "after coun", "startinst", "after OSinst",
                                         "findwindow", "Pre Move Folder",
                                         "Move " + folder_ + "exe_/ to " + folder_};
  ASSERT_GE(lines.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + head.size()), head);
  // exe_ still holds the settings file that stayed, so removing it fails and is logged, yet
  // DoConfig and the registry step still run before "end".
  const std::vector<std::string> tail = {"rmDir", "error removing exe_", "DoConfig", "do registry",
                                         "end"};
  EXPECT_EQ(std::vector<std::string>(lines.end() - tail.size(), lines.end()), tail);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "start filelist"), lines.end());
}

TEST_F(InstallerTest, RunningTrayManagerIsToldToQuitThroughItsPidFile) {
  // A stand-in tray manager: a copy of sleep under the tray's name, whose pid
  // is in var/qhtray.pid as the tray writes it.
  fs::copy_file("/bin/sleep", Path("prog/qhtray"));
  // The child runs a copy of sleep named qhtray for 30 s; _exit(127) ends it if execl fails.
  const pid_t tray = ::fork();
  if (tray == 0) {
    ::execl(Path("prog/qhtray").c_str(), "qhtray", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  Write("prog/var/qhtray.pid", std::to_string(tray) + "\n");
  // Polls up to 100 × 10 ms until /proc/<pid>/exe names the copied program, so the pid in
  // qhtray.pid belongs to qhtray when the installer reads it and not to the forked test process.
  for (int i = 0; i < 100 && fs::read_symlink("/proc/" + std::to_string(tray) + "/exe") !=
                                 fs::path(Path("prog/qhtray"));
       ++i)
    RealSleep(10);
  ServerRegistration server(folder_, false, Recorder());
  server.set_elevate(false);
  Installer installer(folder_, server, {});
  installer.InstallProgram();
  int status = 0;
  // Reaps the child; without the installer's signal, sleep would run its full 30 s and exit
  // normally, failing the check below.
  ASSERT_EQ(::waitpid(tray, &status, 0), tray);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  std::vector<std::string> lines = LogLines();
  auto found = std::find(lines.begin(), lines.end(), "findwindow");
  ASSERT_NE(found, lines.end());
  EXPECT_EQ(*(found + 1), "After Post");
}

TEST_F(InstallerTest, SecondInstallFindsTheAutostartEntryAndUpgradesOrReplaces) {
  WriteStandInServer();
  // The entry as another spelling of the same folder wrote it.
  fs::create_directories(Path("autostart"));
  // Upper-case path and flag still count as this folder's entry: asked is 1 in each round.
  ASSERT_TRUE(platform::WriteAutostartEntry(kServerRunEntry, {folder_ + "QHSERVICE", "-A"}));
  for (bool upgrade : {true, false}) {
    // Removing the marker lets the poll below see only this round's start.
    fs::remove(Path("prog/started"));
    // The previous round moved the staged readme away, so it is staged again.
    Write("prog/exe_/readme.txt", "new");
    ServerRegistration server(folder_, false, Recorder());
    server.set_elevate(false);
    int asked = 0;
    Installer installer(folder_, server, {[&] { ++asked; return upgrade; }, nullptr, nullptr});
    EXPECT_EQ(installer.InstallProgram(), !upgrade) << "replace: the settings are made again";
    EXPECT_EQ(asked, 1);
    // Not fresh: the server is started again on the new files, not registered anew.
    for (int i = 0; i < 100 && !Exists("prog/started"); ++i) RealSleep(20);
    EXPECT_EQ(Read(Path("prog/started")), "-a\n");
    EXPECT_EQ(Read(Path("prog/readme.txt")), "new");
  }
}

// An enabled unit: the installer stops it, waits 5000 ms once through the sleeper, moves the files
// and starts it again; InstallProgram returns false on this upgrade.
TEST_F(InstallerTest, UpgradeOfARunningServiceStopsItBeforeMovingAndStartsItAfter) {
  UseStandInSystemd();
  SetServiceState("enabled");
  Write("prog/exe_/qhservice", "new");
  // The sleeper runs between stop and move, so it checks that the new qhservice has not yet
  // arrived.
  ServerRegistration server(folder_, true, [&](int ms) {
    waits_.push_back(ms);
    // Nothing may have moved while the service was being stopped.
    EXPECT_FALSE(Exists("prog/qhservice"));
  });
  server.set_elevate(false);
  Installer installer(folder_, server, {[] { return true; }, nullptr, nullptr});
  EXPECT_FALSE(installer.InstallProgram());
  EXPECT_EQ(waits_, std::vector<int>{5000});
  // is-enabled, stop and start in exactly this order, and no other call.
  EXPECT_EQ(SystemctlCalls(),
            "is-enabled quillhaven.service\nstop quillhaven.service\nstart quillhaven.service\n");
  EXPECT_EQ(Read(Path("prog/qhservice")), "new");
}

// A masked unit and a second callback that answers no: nothing moves, no appdir is recorded and
// the log stops after four lines, without "end".
TEST_F(InstallerTest, DisabledServiceAnsweredNoMovesNothingAndEndsTheLog) {
  UseStandInSystemd();
  SetServiceState("masked");
  StageRelease();
  ServerRegistration server(folder_, true, Recorder());
  server.set_elevate(false);
  Installer installer(folder_, server, {nullptr, [] { return false; }, nullptr});
  EXPECT_FALSE(installer.InstallProgram());
  EXPECT_EQ(Read(Path("prog/readme.txt")), "old");
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"start", "after coun", "startinst", "after OSinst"}));
  EXPECT_FALSE(platform::RegistryRead(platform::Hive::LocalMachine, kProgramKey, "appdir"));
}

TEST_F(InstallerTest, FailedServiceInstallIsLoggedShownAndStillConfigures) {
  UseStandInSystemd();
  // With "fail" present, every systemctl call but is-enabled prints this text to stderr and exits
  // 1; with no state file, is-enabled answers not-found.
  Write("bin/fail", "Access denied\n");
  WriteStandInServer();
  Write("prog/settings/system.db.txt", "");
  ServerRegistration server(folder_, true, Recorder());
  server.set_elevate(false);
  std::string shown;
  Installer installer(folder_, server, {nullptr, nullptr, [&](const std::string& m) { shown = m; }});
  EXPECT_TRUE(installer.InstallProgram());
  // The third callback receives kInstallErrorText followed by the error; the same error is logged
  // after "OSinstall Error ", and the installation still configures and ends the log.
  EXPECT_EQ(shown, std::string(kInstallErrorText) + "Install Service Error 1");
  std::vector<std::string> lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "OSinstall Error Install Service Error 1"),
            lines.end());
  EXPECT_EQ(lines.back(), "end");
}

TEST_F(InstallerTest, ServiceManagerThatCannotBeAskedStopsTheInstallation) {
  // A systemctl path with no program behind it: the installer cannot ask the service manager, logs
  // one OOPS line as its fourth and moves nothing.
  UseSystemdPaths({Path("bin/no-such-systemctl"), Path("units")});
  StageRelease();
  ServerRegistration server(folder_, true, Recorder());
  server.set_elevate(false);
  Installer installer(folder_, server, {});
  EXPECT_FALSE(installer.InstallProgram());
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[3].starts_with("OOPS Error 2")) << lines[3];
  EXPECT_EQ(Read(Path("prog/readme.txt")), "old");
}

// In both rounds the autostart entry goes; top-level files in plug-in folders are deleted only
// when keep is false, and sub-folders and their files stay.
TEST_F(InstallerTest, UninstallRemovesTheEntryAndEmptiesPluginFoldersUnlessKept) {
  for (bool keep : {false, true}) {
    // The previous round removed the entry, so each round writes it again.
    ASSERT_TRUE(platform::WriteAutostartEntry(kServerRunEntry, {folder_ + "qhservice", "-a"}));
    Write("prog/plugins/rooms/rooms.so", "lib");
    Write("prog/plugins/rooms/data/room.txt", "kept");
    ServerRegistration server(folder_, false, Recorder());
    server.set_elevate(false);
    Installer installer(folder_, server, {});
    installer.UninstallProgram(keep);
    EXPECT_FALSE(platform::ReadAutostartEntry(kServerRunEntry));
    EXPECT_EQ(Exists("prog/plugins/rooms/rooms.so"), keep);
    EXPECT_TRUE(Exists("prog/plugins/rooms/data/room.txt")) << "sub-folders stay";
    EXPECT_EQ(LogLines().back(), "end");
  }
}

TEST_F(InstallerTest, RemovalWaitsForTheServiceToGoButNotForever) {
  UseStandInSystemd();
  SetServiceState("enabled");  // a service that never goes away
  ServerRegistration server(folder_, true, Recorder());
  server.set_elevate(false);
  Installer installer(folder_, server, {});
  installer.UninstallProgram(true, 3);
  std::vector<std::string> lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "service still installed after 3 polls: removal goes on"),
            lines.end());
  EXPECT_EQ(lines.back(), "end");
  EXPECT_EQ(std::count(waits_.begin(), waits_.end(), 2000), 3);
}

}  // namespace
}  // namespace qh::setup::test
