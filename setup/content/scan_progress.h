// What a running content scan shares with the window that follows it: a
// cancel request going in, a count of folders and the current folder coming
// out. Safe to use from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace qh {

struct ScanProgress {
  std::uint64_t folders = 0;  // folders read so far
  std::string current;        // the folder read most recently
};

class ScanControl {
 public:
  // Asks the scan to stop at the next folder.
  void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

  // Called by the scan for every folder it reads. The current folder is
  // published for every 64th folder only, to keep the lock out of the loop.
  void CountFolder(const std::string& path) {
    std::uint64_t n = folders_.fetch_add(1, std::memory_order_relaxed) + 1;
    if (n % 64 != 1) return;
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = path;
  }

  ScanProgress Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {folders_.load(std::memory_order_relaxed), current_};
  }

 private:
  std::atomic<bool> cancelled_{false};
  std::atomic<std::uint64_t> folders_{0};
  mutable std::mutex mutex_;
  std::string current_;
};

}  // namespace qh
