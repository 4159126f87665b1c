// The record the tray manager keeps about the local server between tests of
// its status page, and what each test's outcome tells the owner.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "tray/core/status_reply.h"

namespace qh::tray {

using Clock = std::chrono::steady_clock;

// What one test leaves for the owner to see.
struct TestOutcome {
  std::string notice;   // text of the notice near the clock; empty: no notice
  std::string tooltip;  // the icon's new hint text
};

class ServerTest {
 public:
  // Time between two tests of the status page.
  static constexpr std::chrono::seconds kTestInterval{60};

  // host names the server as the address does ("name" or "name:port");
  // empty means this machine's server, on the port it wrote in the machine
  // hive, read again at each test since a restart may move it.
  explicit ServerTest(std::string host = "");

  // True when the next test is due (at once after construction or Reset).
  bool Due(Clock::time_point now) const;
  // Starts a test: schedules the next one and returns the address to read,
  // with "?ustatus=lurk" while the owner is idle (the sign-in then leaves
  // the local user's last log-in time alone).
  std::string Begin(Clock::time_point now, bool owner_idle);
  // Ends the test with the page's body, or nothing when the request failed.
  TestOutcome Finish(const std::optional<std::string>& body);
  // Forgets the counts, the on-line flag and the time of the next test, so
  // the next test reports the server with its present counts.
  void Reset();
  // Makes the next test due at once, keeping what the last one found.
  void MakeDue() { next_test_.reset(); }

  const std::string& host_in_use() const { return host_in_use_; }
  bool online() const { return online_; }
  // The server's version text; empty until a test has read it.
  const std::string& version() const { return version_; }

 private:
  TestOutcome Online(const StatusReply& reply);
  TestOutcome Offline();

  std::string host_;
  std::string host_in_use_;
  std::string host_shown_;  // the host of the last test, for the texts
  long long users_online_ = 0;
  long long users_chatting_ = 0;
  bool online_ = false;
  std::optional<Clock::time_point> next_test_;
  std::string version_;
};

}  // namespace qh::tray
