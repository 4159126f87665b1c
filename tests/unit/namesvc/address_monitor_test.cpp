/*
 * Tests AddressMonitor by pointing it at a LoopbackNameService on a loopback port and checking the
 * requests that service records: the update query at start, the offline notice when the monitor
 * stops, retry pauses for an unknown account, and re-reads of the address list after a change
 * notice. The fixture's hooks give the monitor an address-list function and a log sink. The sink
 * appends to log_ under log_mutex_ because the monitor calls it from its own thread, and Log()
 * copies under the same lock. Tests sleep or poll with WaitFor because every request arrives
 * asynchronously.
 */
#include "server/monitor/address_monitor.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "loopback.h"

namespace qh {
namespace {

using namespace std::chrono_literals;
using namesvc::test::LoopbackNameService;
using namesvc::test::Seen;

// The exact query an update for Anna() must carry; the host name fills li, host and head, and the
// domain fills both region and domain.
const std::string kAnnaUpdate =
    "submit=B1&update=1&li=anna&host=anna&pw=ID7&url=auto&port=80&mail=na"
    "&version=OSUnknownVERb42&head=anna&region=home&domain=home";
const std::string kAnnaOffline = "update=1&host=anna&pw=ID7&url=offline&domain=home";

class AddressMonitorTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    names_ = std::make_unique<LoopbackNameService>(Path("names.db.txt"));
    ASSERT_TRUE(names_->Start());
  }
  // The base address points at this fixture's loopback service, so every request the monitor sends
  // is recorded there with its arrival time.
  MonitorValues Anna() const {
    return {"anna", "home", "ID7", "80", names_->Base() + "/go/redir.cgi?", "OSUnknownVERb42"};
  }
  // Goes straight to service().Handle rather than over the socket, so the registration itself
  // never appears in names_->seen() and tests can count only the monitor's requests.
  void RegisterAnna() {
    ASSERT_EQ(names_->service()
                  .Handle({"GET", "/api/dbzone.cgi",
                           "add=1&host=anna&domain=home&pw=ID7&mail=na&port=80", "127.0.0.1"})
                  .body,
              "ok");
  }
  // The default address function always returns the same text, so the list never changes unless a
  // test passes its own function.
  MonitorHooks Hooks(std::function<std::string()> addresses = [] { return std::string("a"); }) {
    return {std::move(addresses), [this](const std::string& line) {
              std::lock_guard<std::mutex> lock(log_mutex_);
              log_.push_back(line);
            }};
  }
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> lock(log_mutex_);
    return log_;
  }

  std::unique_ptr<LoopbackNameService> names_;
  std::mutex log_mutex_;
  std::vector<std::string> log_;
};

// Leaving the inner scope destroys the monitor, which sends the offline notice; seen therefore
// holds exactly the update followed by that notice.
TEST_F(AddressMonitorTest, UpdatesAtStartAndSendsOneOfflineNoticeAtStop) {
  RegisterAnna();
  {
    AddressMonitor monitor({}, Hooks());
    monitor.Start(Anna());
    ASSERT_EQ(names_->WaitFor(1, 5s).size(), 1u);
    // Gives the monitor time to send a second update if it were going to, so the later count of
    // two proves that it does not.
    std::this_thread::sleep_for(300ms);
  }
  std::vector<Seen> seen = names_->seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].request.path, "/go/redir.cgi");
  EXPECT_EQ(seen[0].request.query, kAnnaUpdate);
  EXPECT_EQ(seen[1].request.query, kAnnaOffline);
  EXPECT_EQ(Log(), std::vector<std::string>{"the name service took the address of anna.home"});
}

// Only the host name changes, and the space turns into %20 in all three places where the name
// appears in the query.
TEST_F(AddressMonitorTest, AHostNameWithASpaceIsSentWithPercentTwenty) {
  MonitorValues values = Anna();
  values.host_name = "my pc";
  AddressMonitor monitor({}, Hooks());
  monitor.Start(values);
  std::vector<Seen> seen = names_->WaitFor(1, 5s);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].request.query,
            "submit=B1&update=1&li=my%20pc&host=my%20pc&pw=ID7&url=auto&port=80&mail=na"
            "&version=OSUnknownVERb42&head=my%20pc&region=home&domain=home");
}

TEST_F(AddressMonitorTest, AnUnconfiguredMonitorOnlySaysOffline) {
  MonitorValues values = Anna();
  // With no identifier there is nothing to update, so the only request is the offline notice, sent
  // with an empty pw.
  values.identifier.clear();
  {
    AddressMonitor monitor({}, Hooks());
    monitor.Start(values);
    std::this_thread::sleep_for(300ms);
  }
  std::vector<Seen> seen = names_->seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].request.query, "update=1&host=anna&pw=&url=offline&domain=home");
}

// Between updates nothing wakes the monitor but a notice of changed
// addresses: it does not read the address list at intervals.
TEST_F(AddressMonitorTest, AnIdleMonitorDoesNotReadTheAddressListAgain) {
  int notices[2];
  // notices[0] is handed to the monitor as its change descriptor, and notices[1] is the end the
  // tests write to. The datagram pair is non-blocking, so a send never waits on the monitor.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, notices), 0);
  std::atomic<int> reads{0};
  MonitorHooks hooks = Hooks([&] {
    ++reads;
    return std::string("a");
  });
  hooks.address_changes = notices[0];
  MonitorValues values = Anna();
  values.identifier.clear();  // nothing to update: only a change could wake it
  {
    AddressMonitor monitor({}, hooks);
    monitor.Start(values);
    // Over 2.5 seconds, any reading at intervals would push the count above two.
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(reads.load(), 2);  // the list before the loop, and once in it
  }
  close(notices[0]);
  close(notices[1]);
}

TEST_F(AddressMonitorTest, AnUnknownAccountIsAskedAgainWithGrowingPauses) {
  // Retry pauses should double from first_retry and stop at period: 50, 100, 200, 400 ms. Each
  // threshold below allows 5 ms of slack.
  MonitorTiming timing;
  timing.first_retry = 50ms;
  timing.period = 400ms;
  AddressMonitor monitor(timing, Hooks());
  monitor.Start(Anna());
  // Anna is not registered yet, so each update is refused and the monitor keeps asking.
  std::vector<Seen> seen = names_->WaitFor(5, 3s);
  ASSERT_GE(seen.size(), 5u);
  std::vector<double> gaps;
  for (size_t i = 1; i < 5; ++i)
    gaps.push_back(
        std::chrono::duration<double, std::milli>(seen[i].when - seen[i - 1].when).count());
  EXPECT_GE(gaps[0], 45);
  EXPECT_GE(gaps[1], 95);
  EXPECT_GE(gaps[2], 195);
  EXPECT_GE(gaps[3], 395);  // the pause stops growing at the period
  // Five refused attempts still produce one log line; the repeated refusal is logged only once.
  EXPECT_EQ(Log(),
            std::vector<std::string>{"the name service does not know the account of anna.home; "
                                     "asking again with growing pauses"});

  // Registering while the retries run lets a later attempt succeed. The loop waits up to 5 s for
  // that success to reach the log.
  RegisterAnna();
  for (auto end = std::chrono::steady_clock::now() + 5s;
       Log().size() < 2 && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(Log().back(), "the name service took the address of anna.home");
  EXPECT_EQ(Log().size(), 2u);
}

TEST_F(AddressMonitorTest, StopsWithinSecondsWhenTheNameServiceNeverAnswers) {
  // Connections complete in the listen backlog and then hear nothing.
  asio::io_context io;
  // Port 0 makes the system choose a free port. The acceptor never accepts, so connections sit in
  // the backlog unanswered.
  asio::ip::tcp::acceptor silent(io, {asio::ip::make_address("127.0.0.1"), 0});
  MonitorValues values = Anna();
  values.base_address =
      "http://127.0.0.1:" + std::to_string(silent.local_endpoint().port()) + "/go/redir.cgi?";
  AddressMonitor monitor({}, Hooks());
  monitor.Start(values);
  // Lets the monitor start its request, so Stop has to interrupt a request that is waiting for an
  // answer.
  std::this_thread::sleep_for(500ms);
  auto start = std::chrono::steady_clock::now();
  monitor.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
}

// The monitor reads the list again when told that it may have changed, and
// only then: a notice without a change sends nothing.
TEST_F(AddressMonitorTest, ANewLocalAddressListIsReportedAtOnce) {
  RegisterAnna();
  int notices[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, notices), 0);
  std::atomic<int> generation{0};
  MonitorHooks hooks = Hooks([&] { return std::to_string(generation.load()); });
  hooks.address_changes = notices[0];
  AddressMonitor monitor({}, hooks);
  monitor.Start(Anna());
  ASSERT_EQ(names_->WaitFor(1, 5s).size(), 1u);
  ASSERT_EQ(send(notices[1], "x", 1, 0), 1);
  // A notice whose re-read returns the same list must not cause a request, so after 300 ms only
  // the first update is seen.
  EXPECT_EQ(names_->WaitFor(2, 300ms).size(), 1u);
  auto changed = std::chrono::steady_clock::now();
  // Set before the notice is sent, so the re-read that the notice triggers sees the new list.
  generation = 1;
  ASSERT_EQ(send(notices[1], "x", 1, 0), 1);
  std::vector<Seen> seen = names_->WaitFor(2, 3s);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].request.query, kAnnaUpdate);
  EXPECT_LT(seen[1].when - changed, 1500ms);
  monitor.Stop();
  close(notices[0]);
  close(notices[1]);
}

// The real address list: a network namespace of the test's own thread, where a
// new address appears while the monitor runs (on a dummy interface where the
// kernel has them, else on the namespace's loopback interface).
TEST_F(AddressMonitorTest, ANewInterfaceInTheNetworkNamespaceIsReportedAtOnce) {
  bool skipped = false;
  // unshare acts only on the calling thread, so the new namespace is entered on a separate thread
  // and the test's main thread stays outside it.
  std::thread inside([&] {
    // The namespace starts with lo down, and the loopback name service needs it up. GTEST_SKIP
    // would only leave the lambda, so a flag carries the skip out to the main thread.
    if (unshare(CLONE_NEWNET) != 0 || std::system("ip link set lo up") != 0) {
      skipped = true;
      return;
    }
    // Everything below is created on this thread and so lives in the namespace.
    LoopbackNameService names(Path("netns-names.db.txt"));
    ASSERT_TRUE(names.Start());
    ASSERT_EQ(
        names.service()
            .Handle({"GET", "/api/dbzone.cgi", "add=1&host=anna&domain=home&pw=ID7", "127.0.0.1"})
            .body,
        "ok");
    MonitorValues values = Anna();
    values.base_address = names.Base() + "/go/redir.cgi?";
    // Hooks(nullptr) gives no address function and no change descriptor, so the second request can
    // come only from the address added below.
    AddressMonitor monitor({}, Hooks(nullptr));
    monitor.Start(values);
    ASSERT_EQ(names.WaitFor(1, 5s).size(), 1u);
    auto changed = std::chrono::steady_clock::now();
    // Adds the address on a dummy interface if one can be created, and otherwise as a /32 on lo.
    ASSERT_EQ(std::system("{ ip link add qhtest0 type dummy 2>/dev/null && "
                          "ip addr add 192.0.2.77/24 dev qhtest0; } || "
                          "ip addr add 192.0.2.77/32 dev lo"),
              0);
    std::vector<Seen> seen = names.WaitFor(2, 3s);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_LT(seen[1].when - changed, 1500ms);
    EXPECT_EQ(seen[1].request.query, kAnnaUpdate);
  });
  inside.join();
  if (skipped) GTEST_SKIP() << "no network namespace here (needs root and iproute2)";
}

}  // namespace
}  // namespace qh
