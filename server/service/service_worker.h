// The request thread of qhservice: it makes the server object, opens its
// listeners and runs every request until it is stopped.
#pragma once

#include <asio.hpp>
#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace qh {

class Server;

class ServiceWorker {
 public:
  ServiceWorker() = default;
  ~ServiceWorker() { Stop(); }
  ServiceWorker(const ServiceWorker&) = delete;
  ServiceWorker& operator=(const ServiceWorker&) = delete;

  // Starts the thread and returns once the server listens (or could not);
  // the result says what it serves, for the status line.
  std::string Start(bool load_plugins = true);
  // Holds every request until Resume.
  void Pause();
  void Resume();
  // Closes the listeners and frees the server object on its thread; waits for that.
  void Stop();
  // True once the thread has ended (stopped, or the server could not be made).
  bool Ended() const { return ended_; }
  // Called on the worker's thread once it has ended, so that whoever waits
  // for that can sleep instead of asking again and again. Set before Start.
  void OnEnd(std::function<void()> tell) { on_end_ = std::move(tell); }

 private:
  void Run(std::promise<std::string>& started, bool load_plugins);
  void RunRequests();

  asio::io_context io_{1};
  std::atomic<Server*> server_{nullptr};  // set while the server object lives
  std::thread thread_;
  std::atomic<bool> ended_{false};
  std::function<void()> on_end_;
};

}  // namespace qh
