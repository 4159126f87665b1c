// The name service's own small HTTP/1.1 front: reads a request line and its
// headers (bounded), hands method, target and peer address to the NameService,
// and writes one plain-text answer per connection with "Connection: close".
// Request bodies are never read: every request of the service is a GET.
#pragma once

#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "namesvc/name_service.h"

namespace qh::namesvc {

// Bounds that keep one client from holding the service up.
struct TransportLimits {
  std::size_t max_line = 4096;           // the request line or one header line
  std::size_t max_header_bytes = 16384;  // the whole head of a request
  std::size_t max_header_lines = 64;
  std::chrono::milliseconds head_deadline{10000};  // for the whole head to arrive
  std::size_t max_connections = 256;               // further connections are closed at once
};

// Parses a request head (request line and header lines, each ending in CR LF or
// LF). False when it is malformed or beyond the limits.
bool ParseRequestHead(std::string_view head, const TransportLimits& limits, NameRequest& request);

// What answers a request: NameService::Handle, or a test's wrapper around it.
// It may run on several of the transport's threads at once.
using RequestHandler = std::function<NameAnswer(const NameRequest&)>;

class NameTransport {
 public:
  NameTransport(RequestHandler handler, TransportLimits limits = {});
  ~NameTransport();  // stops

  // Binds and listens; false when the address cannot be bound. Port "0" picks one.
  bool Listen(const std::string& address, const std::string& port);
  unsigned short Port() const { return port_; }
  // Serves on `threads` threads of its own (a port probe may block one for seconds).
  void Start(int threads = 4);
  // Closes the listener and ends the threads.
  void Stop();
  // Serves on the calling thread until Stop.
  void Run() { io_.run(); }

  // Used by connections.
  NameAnswer Answer(const NameRequest& request) const { return handler_(request); }
  const TransportLimits& limits() const { return limits_; }
  std::atomic<std::size_t>& connections() { return connections_; }

 private:
  void Accept();

  RequestHandler handler_;
  TransportLimits limits_;
  std::atomic<std::size_t> connections_{0};  // outlives io_: connections count down on destruction
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace qh::namesvc
