// The address monitor: a thread of its own that keeps the dynamic host name
// pointing at this machine. It shares nothing with the request thread: it reads
// only the values it was given at start, and its own client.
// It sleeps until an update is due (the period, or a retry), the kernel tells
// of a changed address, or it is stopped: an idle machine is not woken by it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "server/monitor/address_changes.h"
#include "server/monitor/monitor_values.h"

namespace qh {

// Pauses of the monitor; tests shorten them.
struct MonitorTiming {
  std::chrono::milliseconds period{20 * 60 * 1000};  // between accepted updates
  std::chrono::milliseconds first_retry{1000};       // after the first "no.such.id"
  std::chrono::milliseconds request_limit{10000};    // one update request, at most
  std::chrono::milliseconds offline_limit{2000};     // the offline notice at stop, at most
};

// What the monitor calls out to; tests replace them.
struct MonitorHooks {
  std::function<std::string()> local_addresses;  // the machine's own address list
  std::function<void(const std::string&)> log;   // one line, no secrets in it
  // A socket that becomes readable when the address list may have changed;
  // -1: the kernel's notices of new and removed addresses (netlink).
  int address_changes = -1;
};

class AddressMonitor {
 public:
  AddressMonitor(MonitorTiming timing = {}, MonitorHooks hooks = {});
  ~AddressMonitor();  // stops the thread
  AddressMonitor(const AddressMonitor&) = delete;
  AddressMonitor& operator=(const AddressMonitor&) = delete;

  // Starts the thread with its values; a second call does nothing.
  void Start(MonitorValues values);
  // Wakes the thread at once, lets it send the offline notice and waits for it.
  // An unreachable name service delays this by at most a few seconds.
  void Stop();

 private:
  // How the last update went; the log says when this changes.
  enum class Outcome { None, Accepted, UnknownAccount, Unreachable };

  void Run();
  // Sends one update; returns the pause until the next one.
  std::chrono::milliseconds SendUpdate();
  void SendOffline();
  void Note(Outcome outcome, const std::string& detail);
  // Waits up to `pause` (for ever when it is negative) or until the address
  // list may have changed; false when asked to stop.
  bool WaitFor(std::chrono::milliseconds pause, AddressChanges& changes);

  MonitorTiming timing_;
  MonitorHooks hooks_;
  MonitorValues values_;                // set before the thread starts, read-only after
  std::string last_answer_;             // the body of the last update that had one
  std::chrono::milliseconds retry_{0};  // the next pause after "no.such.id"
  Outcome outcome_ = Outcome::None;
  std::atomic<bool> stopping_{false};  // also read by the client to abort a request
  int wake_fd_ = -1;                   // an eventfd that Stop signals
  std::thread thread_;
};

}  // namespace qh
