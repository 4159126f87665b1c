// Holds the request thread (the thread that runs the io_context) while a
// service is paused: no connection is accepted, read or answered until the
// gate opens again. Requests that arrive meanwhile wait in the kernel's queues.
#pragma once

#include <asio.hpp>
#include <condition_variable>
#include <mutex>

namespace qh {

class RequestThreadGate {
 public:
  explicit RequestThreadGate(asio::io_context& io) : io_(io) {}
  ~RequestThreadGate() { Open(); }
  RequestThreadGate(const RequestThreadGate&) = delete;
  RequestThreadGate& operator=(const RequestThreadGate&) = delete;

  // Holds the request thread at its next turn and returns once it is held (or
  // the io_context has stopped). Call from any thread but the request thread.
  void Close();
  // Lets the request thread go on. Any thread.
  void Open();

 private:
  asio::io_context& io_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool closed_ = false;  // a hold was asked for and not yet released
  bool held_ = false;    // the request thread waits in the gate
};

}  // namespace qh
