// The network test: the port it settles on and the advice it gives, against
// qhnamed probing back over loopback. The usual and alternative ports are
// reserved high ports standing in for 80 and 8080.
#include "setup/core/network_test.h"

#include <sys/wait.h>
#include <unistd.h>

#include "name_service_fixture.h"
#include "support/temp_folder_test.h"

namespace qh::setup::test {
namespace {

// Only four texts, each short, so the expected advice shows plainly which paragraphs were chosen
// and how they were joined.
const RecordTable kLanguage = {
    "{name=en_ErrUsingAltPort}{text=ALT}", "{name=en_net2}{text=NET2}",
    "{name=en_net3}{text=NET3}", "{name=en_netsum}{text=SUM}"};

class NetworkTestTest : public qh::test::TempFolderTest {
 protected:
  // Each test gets its own loopback name service and two freshly reserved ports.
  void SetUp() override {
    TempFolderTest::SetUp();
    zone_ = std::make_unique<LoopbackZone>(Path("names.db.txt"));
    ports_ = reserved_.ports();
  }
  // The real fetcher unless a test gives one; privileged is false, and version, uid and help
  // address are fixed.
  NetworkOutcome Run(NetworkChoice choice, const Zone& zone, Fetcher fetch = {}) {
    NetworkTest test(ports_, fetch ? fetch : RealFetcher(std::chrono::seconds(5)), false);
    return test.Run(choice, zone, "OSUnknownVER1PRX", "uid", kLanguage, "http://help.test/net");
  }
  std::unique_ptr<LoopbackZone> zone_;
  ReservedPorts reserved_;
  NetworkPorts ports_;
};

TEST_F(NetworkTestTest, ReachableUsualPortNeedsNoAdvice) {
  // With connection type 0 no external port is reported; with 1 the usual port is.
  for (int conntype : {0, 1}) {
    NetworkOutcome out = Run({0, conntype}, zone_->zone());
    EXPECT_EQ(out.local_port, ports_.usual);
    EXPECT_EQ(out.external_port, conntype == 0 ? "" : ports_.usual);
    EXPECT_FALSE(out.show_error_page);
    EXPECT_TRUE(out.advice.empty());
  }
}

TEST_F(NetworkTestTest, UsualPortHeldByAnotherProgramSwitchesToTheAlternative) {
  TestListener other;
  // Another listener holds the usual port, and a second Open on it reports InUse, so the test must
  // move to the alternative and show the ALT advice.
  ASSERT_EQ(other.Open(ports_.usual), ListenFailure::None);
  TestListener again;
  EXPECT_EQ(again.Open(ports_.usual), ListenFailure::InUse);
  EXPECT_TRUE(PortHasListener(ports_.usual));

  NetworkOutcome out = Run({0, 1}, zone_->zone());
  EXPECT_EQ(out.local_port, ports_.alternative);
  EXPECT_EQ(out.external_port, ports_.alternative);
  EXPECT_TRUE(out.show_error_page);
  EXPECT_EQ(out.advice, std::vector<std::string>{"ALT"}) << "the alternative port was reachable";
}

// A listener counted as the site's own server: the usual port is kept without a probe, and
// not_tested says why nothing is claimed.
TEST_F(NetworkTestTest, UsualPortHeldByTheSitesOwnServerIsKept) {
  TestListener own_server;
  ASSERT_EQ(own_server.Open(ports_.usual), ListenFailure::None);
  ports_.own_server = ports_.usual;

  NetworkOutcome out = Run({0, 1}, zone_->zone());
  EXPECT_EQ(out.local_port, ports_.usual);
  EXPECT_EQ(out.external_port, ports_.usual);
  EXPECT_FALSE(out.show_error_page);
  EXPECT_TRUE(out.advice.empty());
  EXPECT_FALSE(out.not_tested.empty()) << "nothing was probed, so nothing is claimed";
}

TEST_F(NetworkTestTest, AlternativeTypeSkipsTheNamePageAndUsesTheAlternativePort) {
  // Type 2 goes straight to the alternative port, with its notice and no name page.
  NetworkOutcome out = Run({2, 1}, zone_->zone());
  EXPECT_TRUE(out.alternative_notice);
  EXPECT_TRUE(out.skip_name_page);
  EXPECT_EQ(out.local_port, ports_.alternative);
  EXPECT_EQ(out.external_port, ports_.alternative);
  EXPECT_FALSE(out.show_error_page);
}

TEST_F(NetworkTestTest, UnreachablePortGivesTheAdviceAndTheHelpAddress) {
  // Every probe answers "closed": the usual-port advice joins NET2, NET3 and SUM with blank lines;
  // once the usual port is held, the alternative's advice follows ALT and omits NET3.
  const Fetcher closed = [](const std::string&) { return FetchResult{true, 200, "closed", ""}; };
  NetworkOutcome out = Run({0, 1}, zone_->zone(), closed);
  EXPECT_TRUE(out.show_error_page);
  EXPECT_EQ(out.advice, std::vector<std::string>{"NET2\r\n\r\nNET3\r\n\r\nSUM"});
  EXPECT_EQ(out.support_address, "http://help.test/net");
  EXPECT_EQ(out.not_tested, "");

  TestListener other;
  ASSERT_EQ(other.Open(ports_.usual), ListenFailure::None);
  out = Run({0, 1}, zone_->zone(), closed);
  EXPECT_EQ(out.advice, (std::vector<std::string>{"ALT", "NET2\r\n\r\nSUM"}))
      << "the usual-port paragraph only for the usual port";
}

// A probe that was never asked, or never answered, proves nothing either way.
TEST_F(NetworkTestTest, AnUntestedPortIsSaidToBeUntestedNeverUnreachable) {
  struct Case {
    const char* what;
    Zone zone;
    const char* reason;
  };
  // One zone with no redirect and one whose probe refuses; each must leave the outcome untested
  // with its own reason, and not claim the port unreachable.
  for (const Case& c : {Case{"no test address", ZoneOf("{const=dnszone}{location=None}"),
                             "no test address is known"},
                        Case{"the probe refuses", DeadZone(), "the test service did not answer"}}) {
    NetworkOutcome out = Run({0, 1}, c.zone);
    EXPECT_FALSE(out.show_error_page) << c.what;
    EXPECT_TRUE(out.advice.empty()) << c.what;
    EXPECT_EQ(out.support_address, "") << c.what;
    EXPECT_EQ(out.not_tested, c.reason) << c.what;
  }
}

// An ordinary user may not open a port below 1024. That alone is no reason to
// give it up when the server (a systemd service) will have the privilege.
TEST_F(NetworkTestTest, PortNotPermittedIsKeptOnlyWhenTheServerMayOpenIt) {
  // setuid to another user needs root, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  std::string low;
  // Looks from 1000 down to 901 for a port below 1024 with no listener.
  for (int port = 1000; port > 900 && low.empty(); --port)
    if (!PortHasListener(std::to_string(port))) low = std::to_string(port);
  ASSERT_FALSE(low.empty());
  for (bool privileged : {true, false}) {
    pid_t child = ::fork();
    if (child == 0) {
      // As user 65534, Open on the low port must report NotPermitted (exit 3 or 4 if setup fails);
      // the exit code then says which port was chosen: 0 the low port, 1 the alternative, 2
      // anything else.
      if (::setuid(65534) != 0) ::_exit(3);
      TestListener probe;
      if (probe.Open(low) != ListenFailure::NotPermitted) ::_exit(4);
      NetworkTest test({low, ports_.alternative, ""},
                       [](const std::string&) { return FetchResult{true, 200, "open", ""}; },
                       privileged);
      NetworkOutcome out = test.Run({0, 1}, Zone{}, "", "", kLanguage, "");
      ::_exit(out.local_port == low ? 0 : out.local_port == ports_.alternative ? 1 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // Only when the server may open it is the low port kept; otherwise the alternative is chosen.
    EXPECT_EQ(WEXITSTATUS(status), privileged ? 0 : 1);
  }
}

}  // namespace
}  // namespace qh::setup::test
