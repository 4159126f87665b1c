// The tray manager's decisions, without windows or network.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/registry.h"
#include "tray/core/idle_watch.h"
#include "tray/core/menu_rules.h"
#include "tray/core/poll_step.h"
#include "tray/core/server_calls.h"
#include "tray/core/server_test.h"
#include "tray/core/status_reply.h"
#include "tray/core/tray_settings.h"
#include "tray/core/version_check.h"

namespace qh::tray {
namespace {

// Turns the visible commands for a poll result into their captions, so a case can list the menu as
// text.
std::vector<std::string> Captions(ServerSeen seen) {
  std::vector<std::string> captions;
  for (TrayCommand command : VisibleItems(seen)) captions.push_back(Caption(command));
  return captions;
}

// Before any poll the server items are shown without status or stop, and a server found not
// running leaves only start, properties and exit.
TEST(TrayMenu, ItemsShownByWhatThePollFound) {
  struct Case {
    ServerSeen seen;
    std::vector<std::string> captions;
  } cases[] = {
      {ServerSeen::NotPolled,
       {"Check Version", "Open Quillhaven", "Quillhaven Styler", "Properties", "Exit Manager"}},
      {ServerSeen::Running,
       {"Check Version", "Open Quillhaven", "Quillhaven Styler", "Server Status", "Stop Quillhaven",
        "Properties", "Exit Manager"}},
      {ServerSeen::NotRunning, {"Start Quillhaven", "Properties", "Exit Manager"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Captions(c.seen), c.captions) << static_cast<int>(c.seen);
}

// An absent or masked service ends the manager whatever `running` says. Only an installed, running
// service tests the server, and its status text chooses between the running and waiting icons.
TEST(TrayPoll, InstallStateAndRunningChooseIconHintAndMenu) {
  struct Case {
    InstallState install;
    bool running;
    std::string status;
    bool ends;
    TrayIcon icon;
    std::string tooltip;
    ServerSeen seen;
    bool tests_server;
  } cases[] = {
      {InstallState::kNotInstalled, true, "", true, TrayIcon::NotInstalled, "Quillhaven Service NOT Installed",
       ServerSeen::NotPolled, false},
      {InstallState::kDisabled, false, "", true, TrayIcon::NotInstalled, "Quillhaven Service NOT Installed",
       ServerSeen::NotPolled, false},
      {InstallState::kInstalled, false, "waiting", false, TrayIcon::NotRunning, "Quillhaven Service NOT Running",
       ServerSeen::NotRunning, false},
      {InstallState::kInstalled, true, "", false, TrayIcon::Running, "", ServerSeen::Running, true},
      {InstallState::kInstalled, true, "Server WAITING for the network", false, TrayIcon::Waiting, "",
       ServerSeen::Running, true},
  };
  for (const Case& c : cases) {
    const PollStep step = DecidePoll(c.install, c.running, c.status);
    // The trace key is the install state's value times ten plus running, so each row has its own
    // label.
    SCOPED_TRACE(static_cast<int>(c.install) * 10 + c.running);
    EXPECT_EQ(step.end_manager, c.ends);
    EXPECT_EQ(step.icon, c.icon);
    EXPECT_EQ(step.tooltip, c.tooltip);
    EXPECT_EQ(step.seen, c.seen);
    EXPECT_EQ(step.test_server, c.tests_server);
  }
}

TEST(TrayServerCalls, TheSetupProgramStartsAndStopsThroughPolkitOnlyForAServiceAndANonRootUser) {
  using V = std::vector<std::string>;
  // The setup program's path is the folder joined with "qhsetup", so the folder must end with a
  // separator.
  const ServerControl foreground{false, "/opt/qh/"}, service{true, "/opt/qh/"};
  // pkexec is put in front only for the service control with the last argument false.
  EXPECT_EQ(ServerCall(foreground, ServerVerb::Start, false), (V{"/opt/qh/qhsetup", "--service", "start"}));
  EXPECT_EQ(ServerCall(service, ServerVerb::Stop, true), (V{"/opt/qh/qhsetup", "--service", "stop"}));
  EXPECT_EQ(ServerCall(service, ServerVerb::Start, false),
            (V{"pkexec", "/opt/qh/qhsetup", "--service", "start"}));
}

TEST(TrayVersion, ComparedAsTextsCharacterByCharacter) {
  // The texts are compared character by character, so "3.1" beats "3.05" because '1' is greater
  // than '0' at the third character. A longer text with the same start, such as "3.1a", counts as
  // newer.
  EXPECT_TRUE(IsNewerVersion("3.1", "3.05"));
  EXPECT_FALSE(IsNewerVersion("3.05", "3.1"));
  EXPECT_FALSE(IsNewerVersion("3.1", "3.1"));
  EXPECT_TRUE(IsNewerVersion("3.1a", "3.1"));
  EXPECT_EQ(VersionMessage("3.1", "3.05"),
            "A Newer Version 3.1 is available. Your current version is 3.05. You will be taken to "
            "the Quillhaven Download site.");
  // When the first version is not newer, the message names the second one as current.
  EXPECT_EQ(VersionMessage("3.05", "3.1"), "Your current Version 3.1 is the latest available.");
  // A version file ends with a line break; it must not make the same version newer.
  EXPECT_EQ(CleanVersionText(" 3.1\r\n"), "3.1");
  EXPECT_FALSE(IsNewerVersion(CleanVersionText("3.1\n"), "3.1"));
  EXPECT_EQ(CleanVersionText("\r\n"), "");
}

TEST(TrayStatusReply, FieldsDefaultsAndNonNumbers) {
  // Each field is written {key=value}. %0D%0A in a value is decoded to CR LF, and apostrophes pass
  // through unchanged.
  StatusReply r = ParseStatusReply(
      "{online=2}{inchat=1}{messages=3 new%0D%0Amessages}{servername=Ann's}{version=3.05}");
  EXPECT_EQ(r.online, 2);
  EXPECT_EQ(r.inchat, 1);
  EXPECT_EQ(r.messages, "3 new\r\nmessages");
  EXPECT_EQ(r.servername, "Ann's");
  EXPECT_EQ(r.version, "3.05");
  r = ParseStatusReply("<html>not a record</html>");
  EXPECT_EQ(r.online, 0);
  EXPECT_EQ(r.messages, "");
  // A count with letters, trailing characters, no digits, or a value too large gives 0 rather than
  // a partial number.
  for (const char* body : {"{online=x}", "{online=2x}", "{online=}", "{online=99999999999999999999}"})
    EXPECT_EQ(ParseStatusReply(body).online, 0) << body;
}

// One server test after another, as the poll runs them.
class ServerTestSequence : public ::testing::Test {
 protected:
  // Begin gives the address to fetch. The clock is moved one test interval on, so the next Begin
  // is due, and Finish takes the body, or nullopt for no answer.
  TestOutcome Run(const std::optional<std::string>& body, bool idle = false) {
    address = test.Begin(now, idle);
    now += ServerTest::kTestInterval;
    return test.Finish(body);
  }
  ServerTest test;
  Clock::time_point now = Clock::now();
  std::string address;
};

TEST_F(ServerTestSequence, ComingOnLineWithUsersGivesOneNoticeHeadedByTheServerName) {
  const std::string body = "{online=2}{inchat=0}{messages=No new messages}{servername=Ann's site}"
                           "{version=3.05}";
  // The first answer is news. The notice begins with the server name and leaves out the chatting
  // count; the tooltip adds it and has no final CR LF.
  TestOutcome first = Run(body);
  EXPECT_EQ(address, "http://localhost/usr/stat.htt");
  EXPECT_EQ(first.notice,
            "Ann's site\r\nlocalhost is online!\r\nUsers Online : 2\r\nNo new messages\r\n");
  EXPECT_EQ(first.tooltip, "Ann's site\r\nlocalhost is online!\r\nUsers Online : 2\r\n"
                           "Users Chatting : 0\r\nNo new messages");
  EXPECT_EQ(test.version(), "3.05");
  EXPECT_EQ(Run(body).notice, "") << "nothing new, no notice";
  EXPECT_EQ(Run("{online=1}{inchat=0}").notice, "") << "fewer users is no news";
  // More people chatting is news, and the notice then holds only the chatting line and the
  // messages.
  EXPECT_EQ(Run("{online=1}{inchat=2}{messages=m}").notice, "Users Chatting : 2\r\nm\r\n");
}

TEST_F(ServerTestSequence, GoingOffLineIsReportedOnceAndForgetsTheCounts) {
  Run("{online=3}{servername=S}");
  EXPECT_TRUE(test.online());
  EXPECT_EQ(test.host_in_use(), "localhost");
  // No answer turns an online server offline. The notice and tooltip are the same, and the host in
  // use is cleared.
  TestOutcome gone = Run(std::nullopt);
  EXPECT_EQ(gone.notice, "localhost is offline!\r\n");
  EXPECT_EQ(gone.tooltip, "localhost is offline!\r\n");
  EXPECT_FALSE(test.online());
  EXPECT_EQ(test.host_in_use(), "");
  EXPECT_EQ(Run(std::nullopt).notice, "") << "already off line";
  // After going offline the counts start from zero, so three users is news again. With no
  // servername and no messages, the notice has no heading and ends with an empty line.
  EXPECT_EQ(Run("{online=3}").notice, "localhost is online!\r\nUsers Online : 3\r\n\r\n")
      << "counts start again from zero";
}

TEST_F(ServerTestSequence, TestsAreDueEveryMinuteAndResetMakesOneDueWithFullCounts) {
  EXPECT_TRUE(test.Due(now));
  test.Begin(now, false);
  test.Finish("{online=2}");
  // Tests are due sixty seconds apart; fifty-nine seconds is still too early.
  EXPECT_FALSE(test.Due(now + std::chrono::seconds(59)));
  EXPECT_TRUE(test.Due(now + std::chrono::seconds(60)));
  // Reset makes a test due at once and resets the counts, so the same two users are reported
  // again.
  test.Reset();
  EXPECT_TRUE(test.Due(now));
  test.Begin(now, true);
  EXPECT_EQ(test.Finish("{online=2}").notice, "localhost is online!\r\nUsers Online : 2\r\n\r\n");
}

// The local server is read on the port it wrote, read again at each test: a
// restart may move it (port 80 busy: 8080), and 80 needs no port in the address.
TEST(TrayStatusAddress, TheLocalServerIsReadOnThePortItReports) {
  const std::string root = ::testing::TempDir() + "tray-port-registry";
  // The registry folder is emptied first, so values left by an earlier run cannot answer the first
  // case, which expects no port.
  std::filesystem::remove_all(root);
  ::setenv("QH_REGISTRY_ROOT", root.c_str(), 1);
  ServerTest test;
  struct Case {
    const char* recorded;  // nullptr: no value
    const char* address;
  };
  for (const Case& c : {Case{nullptr, "http://localhost/usr/stat.htt"},
                        Case{"8123", "http://localhost:8123/usr/stat.htt"},
                        Case{"80", "http://localhost/usr/stat.htt"},
                        Case{"8080", "http://localhost:8080/usr/stat.htt?ustatus=lurk"},
                        Case{"80/../x@evil", "http://localhost/usr/stat.htt"}}) {
    // Each case writes over the same value, so a case without a value must come before any write.
    if (c.recorded) {
      ASSERT_TRUE(platform::RegistryWrite(platform::Hive::LocalMachine, "\\software\\quillhaven\\",
                                          "port", c.recorded));
    }
    // The idle flag adds the ustatus=lurk query, which is shown here for port 8080.
    const bool idle = std::string(c.address).ends_with("lurk");
    EXPECT_EQ(test.Begin(Clock::now(), idle), c.address) << (c.recorded ? c.recorded : "none");
  }
  EXPECT_EQ(test.Finish(std::nullopt).tooltip, "localhost is offline!\r\n")
      << "the texts name the server as it was read";
  // A server given as host:port is used as given, without reading the registry.
  ServerTest elsewhere("127.0.0.1:9");
  EXPECT_EQ(elsewhere.Begin(Clock::now(), false), "http://127.0.0.1:9/usr/stat.htt");
  ::unsetenv("QH_REGISTRY_ROOT");
}

TEST(TrayIdle, PointerThatStaysPutMeansIdleAndLogindDecidesWithoutOne) {
  IdleWatch watch;
  const PointerPosition a{10, 20}, b{11, 20};
  // The first call has no earlier position to compare with, so it never counts as idle. The same
  // position on the next call does.
  EXPECT_FALSE(watch.OwnerIdle({a, std::nullopt})) << "the first test has nothing to compare";
  EXPECT_TRUE(watch.OwnerIdle({a, std::nullopt}));
  EXPECT_FALSE(watch.OwnerIdle({b, true})) << "a moved pointer outweighs the session hint";
  // The pointer stayed at b, so it counts as idle even though the session hint says not idle.
  EXPECT_TRUE(watch.OwnerIdle({b, false}));
  IdleWatch wayland;
  EXPECT_TRUE(wayland.OwnerIdle({std::nullopt, true}));
  EXPECT_FALSE(wayland.OwnerIdle({std::nullopt, false}));
  // With no pointer the session hint decides, and with neither the owner counts as present.
  EXPECT_FALSE(wayland.OwnerIdle({})) << "unknown counts as present";
}

TEST(TraySettings, LoginIsCutToEightyCharactersNeverInsideOne) {
  // The cut counts UTF-8 characters, not bytes, and text already short enough is kept whole.
  EXPECT_EQ(CutToCharacters(std::string(100, 'a'), 80), std::string(80, 'a'));
  EXPECT_EQ(CutToCharacters("short", 80), "short");
  // "é" is two bytes: 79 'a' and one 'é' are 80 characters, 81 bytes.
  const std::string text = std::string(79, 'a') + "\xC3\xA9" + "zz";
  EXPECT_EQ(CutToCharacters(text, 80), std::string(79, 'a') + "\xC3\xA9");
  // At 79 characters the two-byte character is dropped whole rather than split.
  EXPECT_EQ(CutToCharacters(text, 79), std::string(79, 'a'));
}

}  // namespace
}  // namespace qh::tray
