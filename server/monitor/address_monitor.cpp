#include "server/monitor/address_monitor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "common/records/records.h"
#include "server/monitor/local_addresses.h"
#include "server/monitor/name_service_client.h"

namespace qh {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kDeafTick{1000};

void LogToStderr(const std::string& line) {
  std::fprintf(stderr, "qhservice: %s\n", line.c_str());
}

bool IsUnknownAccount(const std::string& answer) {
  return AsciiLower(std::string_view(answer).substr(0, 10)) == "no.such.id";
}

}  // namespace

AddressMonitor::AddressMonitor(MonitorTiming timing, MonitorHooks hooks)
    : timing_(timing), hooks_(std::move(hooks)), wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!hooks_.local_addresses) hooks_.local_addresses = LocalAddressList;
  if (!hooks_.log) hooks_.log = LogToStderr;
}

AddressMonitor::~AddressMonitor() {
  Stop();
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void AddressMonitor::Start(MonitorValues values) {
  if (thread_.joinable()) return;
  values_ = std::move(values);
  thread_ = std::thread([this] { Run(); });
}

void AddressMonitor::Stop() {
  stopping_ = true;
  if (wake_fd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
}

bool AddressMonitor::WaitFor(milliseconds pause, AddressChanges& changes) {
  pollfd watched[2] = {{wake_fd_, POLLIN, 0}, {changes.fd(), POLLIN, 0}};
  // Without either descriptor the monitor could not be woken: it looks again
  // each second, as it did before it had them.
  const bool deaf = wake_fd_ < 0 || !changes.valid();
  if (deaf && (pause.count() < 0 || pause > kDeafTick)) pause = kDeafTick;
  const int timeout = pause.count() < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(
                                                   pause.count(), std::numeric_limits<int>::max()));
  const int ready = ::poll(watched, changes.valid() ? 2 : 1, timeout);
  if (ready > 0 && (watched[1].revents & POLLIN)) changes.Drain();
  return !stopping_;
}

void AddressMonitor::Run() {
  const bool configured = IsConfigured(values_);
  // Subscribed before the first read of the list, so that no change falls between.
  AddressChanges kernel_changes;
  AddressChanges test_changes(hooks_.address_changes);
  AddressChanges& changes = hooks_.address_changes >= 0 ? test_changes : kernel_changes;
  std::string addresses = hooks_.local_addresses();
  Clock::time_point due = Clock::now();
  while (!stopping_) {
    if (configured && Clock::now() >= due) due = Clock::now() + SendUpdate();
    if (stopping_) break;
    std::string current = hooks_.local_addresses();
    if (current != addresses) {
      // A new network (a plugged-in adapter, a new lease): tell the name service now.
      addresses = std::move(current);
      due = Clock::now();
      continue;
    }
    milliseconds pause(-1);  // until woken
    if (configured)
      pause = std::max(std::chrono::duration_cast<milliseconds>(due - Clock::now()), milliseconds(0));
    if (!WaitFor(pause, changes)) break;
  }
  SendOffline();
}

milliseconds AddressMonitor::SendUpdate() {
  FetchResult result = FetchNameService(UpdateAddress(values_), timing_.request_limit, &stopping_);
  if (stopping_) return timing_.period;  // cut short by the stop, not a fault of the service
  // After a failed request the answer of the last one that had one still counts.
  if (result.ok) last_answer_ = result.body;
  if (IsUnknownAccount(last_answer_)) {
    // The account is unknown: ask again, but less often each time, so that a
    // deleted account does not turn into a request every second for ever.
    retry_ = retry_.count() == 0 ? timing_.first_retry : std::min(retry_ * 2, timing_.period);
    Note(Outcome::UnknownAccount, {});
    return retry_;
  }
  retry_ = milliseconds(0);
  Note(result.ok ? Outcome::Accepted : Outcome::Unreachable, result.error);
  return timing_.period;
}

void AddressMonitor::SendOffline() {
  if (!HasServiceAddress(values_)) return;
  FetchNameService(OfflineAddress(values_), timing_.offline_limit);
}

void AddressMonitor::Note(Outcome outcome, const std::string& detail) {
  if (outcome == outcome_) return;
  outcome_ = outcome;
  const std::string name = values_.host_name + "." + values_.region;
  switch (outcome) {
    case Outcome::Accepted:
      hooks_.log("the name service took the address of " + name);
      break;
    case Outcome::UnknownAccount:
      hooks_.log("the name service does not know the account of " + name +
                 "; asking again with growing pauses");
      break;
    case Outcome::Unreachable:
      hooks_.log("the name service could not update " + name + " (" + detail +
                 "); trying again later");
      break;
    case Outcome::None:
      break;
  }
}

}  // namespace qh
