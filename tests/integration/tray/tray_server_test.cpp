// The tray manager (its real windows, offscreen) against a real qhservice
// started from a private program folder on loopback.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include <QScreen>

#include "common/access/password.h"
#include "common/records/records.h"
#include "common/support/service_control.h"
#include "integration/server_harness.h"
#include "platform/autostart.h"
#include "platform/registry.h"
#include "tray/ui/tray_app.h"

namespace qh::tray {
namespace {

namespace fs = std::filesystem;
using test::BasicAuth;
using test::ServerHarness;

// Each test gets its own harness folder, and the registry and autostart variables set here point
// into it, so installing, storing a login or ticking autostart changes only that folder. The icon
// indices checked below line up with the tooltips: 0 not installed, 1 not running, 3 running.
class TrayWithServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trailing slash lets program paths be built by appending a bare name such as "qhservice"
    // or "qhtray".
    folder = server.dir().string() + "/";
    // The hives and the autostart entries of this test only.
    ::setenv("QH_REGISTRY_ROOT", (server.dir() / "registry").c_str(), 1);
    ::setenv("QH_AUTOSTART_DIR", (server.dir() / "autostart").c_str(), 1);
    server.WriteSettings("{name=Home}");
    // ann's password is the one SetLogin stores for the manager; bob, in another group, is only
    // used to sign in separately so two users are on line.
    server.WriteFile("settings/user.db.txt",
                     "{user=ann}{password=" + HashPassword("Secret") + "}{groups=admin}\r\n"
                     "{user=bob}{password=" + HashPassword("Plain") + "}{groups=friends}\r\n");
  }
  // Runs after every test, whether or not a service was started, so a qhservice launched through
  // the setup script does not outlive its folder.
  void TearDown() override { StopForegroundServer(folder); }

  // Registers the server the way the setup program does without systemd.
  void Install() {
    // The entry runs the folder's qhservice with -a. UninstalledServerEndsTheManager deletes this
    // same "Quillhaven" entry to play an uninstall.
    ASSERT_TRUE(platform::WriteAutostartEntry("Quillhaven", {folder + "qhservice", "-a"}));
  }
  void SetLogin(const std::string& user, const std::string& password) {
    // A stored local login keeps the Properties dialog from opening at Start, as the first test
    // checks.
    ASSERT_TRUE(WriteLocalLogin({user, password}));
  }
  // A manager that reads the status page at host.
  std::unique_ptr<TrayApp> Manager(const std::string& host) {
    // The options give the program folder, the manager's own path (the one its autostart entry
    // must name, as TrayAutostartIs checks) and the host whose status page the poller reads.
    TrayOptions options{ServerControl{false, folder}, folder + "qhtray", host};
    auto app = std::make_unique<TrayApp>(options, MachineProbe(options.control));
    return app;
  }
  // Hidden actions are skipped, so the result is the menu as the user sees it, in menu order, for
  // whole-list comparisons.
  static std::vector<std::string> VisibleCaptions(TrayApp& app) {
    std::vector<std::string> captions;
    for (QAction* action : app.menu().actions())
      if (action->isVisible()) captions.push_back(action->text().toStdString());
    return captions;
  }
  // The setup program's part, played by a script that records its calls.
  void StandInSetupProgram() {
    // The script appends its arguments to qhsetup.calls and switches on the second one: start
    // replaces the shell with qhservice -a, stop kills the process named in var/qhservice.pid.
    server.WriteFile("qhsetup",
                     "#!/bin/sh\n"
                     "dir=$(dirname \"$0\")\n"
                     "echo \"$*\" >> \"$dir/qhsetup.calls\"\n"
                     "case \"$2\" in\n"
                     "  start) exec \"$dir/qhservice\" -a ;;\n"
                     "  stop) kill \"$(cat \"$dir/var/qhservice.pid\")\" ;;\n"
                     "esac\n");
    // Without the execute bit the manager could not run the script.
    fs::permissions(server.dir() / "qhsetup", fs::perms::owner_all);
  }
  // qWaitFor keeps Qt's event loop turning while it polls, so the manager's timers and replies
  // make progress; it returns false once ms pass.
  static bool WaitFor(const std::function<bool()>& done, int ms) {
    return QTest::qWaitFor(done, ms);
  }

  ServerHarness server;
  std::string folder;
};

TEST_F(TrayWithServer, StoppedServerShowsIconOneAndTheSetupProgramStartsAndStopsIt) {
  Install();
  StandInSetupProgram();
  SetLogin("ann", "Secret");
  // Nothing listens on port 1, so the status page never answers and the icon follows the local
  // service alone.
  auto app = Manager("127.0.0.1:1");
  const std::vector<std::string> before = VisibleCaptions(*app);
  EXPECT_EQ(before, (std::vector<std::string>{"Check Version", "Open Quillhaven",
                                              "Quillhaven Styler", "Properties", "Exit Manager"}));
  app->Start();
  ASSERT_TRUE(WaitFor([&] { return app->icon_index() == 1; }, 5000));
  EXPECT_EQ(app->tray_icon().toolTip().toStdString(), "Quillhaven Service NOT Running");
  EXPECT_EQ(VisibleCaptions(*app),
            (std::vector<std::string>{"Start Quillhaven", "Properties", "Exit Manager"}));
  EXPECT_FALSE(app->properties().isVisible()) << "a local user is set";

  app->action(TrayCommand::StartServer)->trigger();
  ASSERT_TRUE(WaitFor([&] { return app->icon_index() == 3; }, 10000)) << "the server started";
  EXPECT_EQ(VisibleCaptions(*app),
            (std::vector<std::string>{"Check Version", "Open Quillhaven", "Quillhaven Styler",
                                      "Server Status", "Stop Quillhaven", "Properties",
                                      "Exit Manager"}));
  app->action(TrayCommand::StopServer)->trigger();
  ASSERT_TRUE(WaitFor([&] { return app->icon_index() == 1; }, 10000)) << "the server stopped";
  EXPECT_FALSE(IsForegroundServerRunning(folder));
  // Both commands reached the setup program, start first, with these exact arguments.
  EXPECT_EQ(server.ReadFile("qhsetup.calls"), "--service start\n--service stop\n");
}

TEST_F(TrayWithServer, NoLocalUserOpensThePropertiesAndOkStoresThem) {
  Install();
  auto app = Manager("127.0.0.1:1");
  app->Start();
  PropertiesDialog& dialog = app->properties();
  ASSERT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.windowTitle(), "Quillhaven Manager Properties");
  EXPECT_FALSE(dialog.autostart_box()->isChecked());
  dialog.user_edit()->setText("ann");
  // 90 characters are typed; the store keeps the first 80, as checked below.
  dialog.password_edit()->setText(QString(90, 'p'));  // more than the edit and the store keep
  dialog.autostart_box()->setChecked(true);
  dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  EXPECT_FALSE(dialog.isVisible());
  const LocalLogin stored = ReadLocalLogin();
  EXPECT_EQ(stored.user, "ann");
  EXPECT_EQ(stored.password, std::string(80, 'p'));
  EXPECT_TRUE(TrayAutostartIs(folder + "qhtray"));
  // Shown again, it says what is stored; unticked and OK removes the entry.
  app->Run(TrayCommand::Properties);
  EXPECT_TRUE(dialog.autostart_box()->isChecked());
  EXPECT_EQ(dialog.user_edit()->text(), "ann");
  dialog.autostart_box()->setChecked(false);
  dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  EXPECT_FALSE(platform::ReadAutostartEntry(kTrayRunEntry, platform::AutostartScope::User));
}

TEST_F(TrayWithServer, UninstalledServerEndsTheManager) {
  Install();
  SetLogin("ann", "Secret");
  server.Start();
  // Unlike the other tests, the manager reads the real server's port here.
  auto app = Manager("127.0.0.1:" + std::to_string(server.port()));
  QSignalSpy ends(app.get(), &TrayApp::quitRequested);
  app->Start();
  ASSERT_TRUE(WaitFor([&] { return app->icon_index() == 3; }, 5000));
  EXPECT_EQ(ends.count(), 0);
  // Removing the entry while the service runs: the manager notices, asks to quit exactly once and
  // shows the not-installed icon.
  ASSERT_TRUE(platform::DeleteAutostartEntry("Quillhaven"));
  ASSERT_TRUE(WaitFor([&] { return ends.count() == 1; }, 5000));
  EXPECT_EQ(app->icon_index(), 0);
  EXPECT_EQ(app->tray_icon().toolTip().toStdString(), "Quillhaven Service NOT Installed");
}

TEST_F(TrayWithServer, ComingOnLineWithTwoUsersGivesANoticeThatGoesAfterFifteenSeconds) {
  Install();
  SetLogin("ann", "Secret");
  server.Start();
  // bob is on line already; the manager's own sign-in as ann makes two.
  const std::string bob = ServerHarness::Body(server.Get("/usr/stat.htt", BasicAuth("bob", "Plain")));
  const std::string servername = GetField(bob, "servername");
  const std::string messages = GetField(bob, "messages");
  ASSERT_FALSE(servername.empty()) << bob;
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  auto app = Manager(host);
  QSignalSpy notices(&app->poller(), &TrayPoller::noticeShown);
  app->Start();
  ASSERT_TRUE(WaitFor([&] { return notices.count() == 1; }, 5000));
  // Four lines, each ended by CRLF: server name, host with "is online!", the user count and the
  // messages field.
  EXPECT_EQ(notices.at(0).at(0).toString().toStdString(),
            servername + "\r\n" + host + " is online!\r\nUsers Online : 2\r\n" + messages + "\r\n");
  EXPECT_EQ(app->poller().last_status_address(), "http://" + host + "/usr/stat.htt")
      << "the first test has no earlier pointer position to compare";
  ASSERT_TRUE(app->notices().in_window());
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect shown = app->notices().window().geometry();
  // The notice window sits 16 pixels in from the bottom-right corner of the screen's available
  // area.
  EXPECT_EQ(shown.bottomRight(), area.bottomRight() - QPoint(16, 16));
  EXPECT_TRUE(app->tray_icon().toolTip().contains(QString::fromStdString(host + " is online!")));

  // 14 seconds stays under the notice's 15-second life; the next wait allows up to 2 seconds more
  // for it to go.
  QTest::qWait(14000);
  EXPECT_TRUE(app->notices().in_window()) << "still there before 15 seconds";
  ASSERT_TRUE(WaitFor([&] { return !app->notices().window().isVisible(); }, 2000));
  EXPECT_FALSE(app->poller().notice_shown());

  // "Server Status" with the pointer where it was: the owner is idle.
  app->Run(TrayCommand::ServerStatus);
  ASSERT_TRUE(WaitFor([&] { return notices.count() == 2; }, 5000));
  EXPECT_EQ(app->poller().last_status_address(), "http://" + host + "/usr/stat.htt?ustatus=lurk");
  // A second "Server Status" while the notice shows hides it.
  app->Run(TrayCommand::ServerStatus);
  EXPECT_FALSE(app->notices().window().isVisible());
}

TEST_F(TrayWithServer, ServerOnAnotherPortThanTheSitesDefaultCountsAsOffLine) {
  Install();
  SetLogin("ann", "Secret");
  server.Start();
  // The test needs the real port to differ from the address's default, or the server would be
  // found.
  ASSERT_NE(server.port(), 80);
  // The address names no port: the site's default one, where this server is not.
  auto app = Manager("127.0.0.1");
  QSignalSpy notices(&app->poller(), &TrayPoller::noticeShown);
  app->Start();
  // Up to 15 seconds for the poller's failed reads to turn the tooltip to offline, while the icon
  // still shows the running service.
  ASSERT_TRUE(WaitFor([&] { return app->tray_icon().toolTip() == "127.0.0.1 is offline!"; }, 15000))
      << app->tray_icon().toolTip().toStdString();
  EXPECT_EQ(app->icon_index(), 3) << "the server itself runs";
  EXPECT_EQ(notices.count(), 0) << "it was never on line, so nothing went off line";
  EXPECT_FALSE(app->poller().server_test().online());
}

}  // namespace
}  // namespace qh::tray

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The application object must exist before any test builds the manager's windows or runs its
  // event loop.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
