/*
 * Keeps what status-page tests learn between runs. Begin schedules the next test and builds the
 * address; Finish hands the body, or its absence, to Online or Offline, which compare it with the
 * counts and on-line flag the previous test left. Notices appear only on changes: coming online, a
 * count rising, or going offline; the tooltip is rewritten every test.
 */
#include "tray/core/server_test.h"

#include "tray/core/tray_settings.h"

namespace qh::tray {

namespace {

constexpr char kCrLf[] = "\r\n";

}  // namespace

ServerTest::ServerTest(std::string host) : host_(std::move(host)) {}

bool ServerTest::Due(Clock::time_point now) const { return !next_test_ || now >= *next_test_; }

std::string ServerTest::Begin(Clock::time_point now, bool owner_idle) {
  // The next test is timed from the start of this one, so a slow reply does not push the schedule
  // back.
  next_test_ = now + kTestInterval;
  // An empty host re-reads the machine's port at every test.
  host_in_use_ = host_.empty() ? LocalServerHost() : host_;
  host_shown_ = host_in_use_;
  return "http://" + host_in_use_ + "/usr/stat.htt" + (owner_idle ? "?ustatus=lurk" : "");
}

TestOutcome ServerTest::Finish(const std::optional<std::string>& body) {
  TestOutcome outcome;
  std::string servername;
  if (body) {
    const StatusReply reply = ParseStatusReply(*body);
    servername = reply.servername;
    outcome = Online(reply);
  } else {
    outcome = Offline();
  }
  // A failed request leaves servername empty, so only online notices get the name on top.
  if (!outcome.notice.empty() && !servername.empty())
    outcome.notice = servername + kCrLf + outcome.notice;
  return outcome;
}

TestOutcome ServerTest::Online(const StatusReply& reply) {
  TestOutcome outcome;
  if (!online_) outcome.notice = host_shown_ + " is online!" + kCrLf;
  // Example: 3 online before and 5 now adds "Users Online : 5"; 5 before and 2 now adds nothing,
  // but 2 is stored, so a rise to 3 is reported.
  if (reply.online > users_online_)
    outcome.notice += "Users Online : " + std::to_string(reply.online) + kCrLf;
  users_online_ = reply.online;
  if (reply.inchat > users_chatting_)
    outcome.notice += "Users Chatting : " + std::to_string(reply.inchat) + kCrLf;
  users_chatting_ = reply.inchat;
  // The messages text rides along only when something else already made a notice.
  if (!outcome.notice.empty()) outcome.notice += reply.messages + kCrLf;
  online_ = true;
  outcome.tooltip = reply.servername + kCrLf + host_shown_ + " is online!" + kCrLf +
                    "Users Online : " + std::to_string(reply.online) + kCrLf +
                    "Users Chatting : " + std::to_string(reply.inchat) + kCrLf + reply.messages;
  version_ = reply.version;
  return outcome;
}

TestOutcome ServerTest::Offline() {
  TestOutcome outcome;
  // The flag still says what the last test found, so a server that went away
  // is reported once.
  if (online_) outcome.notice = host_shown_ + " is offline!" + kCrLf;
  online_ = false;
  // host_shown_ is kept while host_in_use_ is cleared, so the offline texts still name the host
  // that failed.
  host_in_use_.clear();
  users_online_ = 0;
  users_chatting_ = 0;
  outcome.tooltip = host_shown_ + " is offline!" + kCrLf;
  return outcome;
}

void ServerTest::Reset() {
  users_online_ = 0;
  users_chatting_ = 0;
  online_ = false;
  // With next_test_ empty Due is true at once, and with online_ false the next reply reports "is
  // online!" with its full counts.
  next_test_.reset();
}

}  // namespace qh::tray
