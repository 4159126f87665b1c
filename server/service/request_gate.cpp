#include "server/service/request_gate.h"

#include <chrono>

namespace qh {

void RequestThreadGate::Close() {
  std::unique_lock lock(mutex_);
  if (closed_) return;
  closed_ = true;
  asio::post(io_, [this] {
    std::unique_lock held(mutex_);
    held_ = true;
    changed_.notify_all();
    changed_.wait(held, [this] { return !closed_; });
    held_ = false;
  });
  // A handler under way finishes first; a stopped io_context never comes.
  while (!held_ && !io_.stopped()) changed_.wait_for(lock, std::chrono::milliseconds(50));
}

void RequestThreadGate::Open() {
  std::lock_guard lock(mutex_);
  closed_ = false;
  changed_.notify_all();
}

}  // namespace qh
