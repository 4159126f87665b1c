// A name service on a loopback port, recording every request it answers.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "namesvc/name_service.h"
#include "namesvc/name_transport.h"
#include "support/temp_folder_test.h"

namespace qh::namesvc::test {

struct Seen {
  NameRequest request;
  std::chrono::steady_clock::time_point when;
};

class LoopbackNameService {
 public:
  explicit LoopbackNameService(const std::string& record_file, TransportLimits limits = {})
      : service_(record_file, nullptr),
        transport_(
            [this](const NameRequest& request) {
              {
                std::lock_guard<std::mutex> lock(mutex_);
                seen_.push_back({request, std::chrono::steady_clock::now()});
              }
              return service_.Handle(request);
            },
            limits) {}

  // Listens on 127.0.0.1 and serves; false when it cannot.
  bool Start() {
    if (!transport_.Listen("127.0.0.1", "0")) return false;
    transport_.Start(2);
    return true;
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(transport_.Port()); }
  unsigned short Port() const { return transport_.Port(); }
  NameService& service() { return service_; }
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  // Waits until `count` requests arrived or the time is up; returns what arrived.
  std::vector<Seen> WaitFor(size_t count, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (seen().size() < count && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return seen();
  }

 private:
  NameService service_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
  NameTransport transport_;
};

// Sends raw bytes to a loopback port and reads until the peer closes.
inline std::string Exchange(unsigned short port, const std::string& bytes) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  asio::write(socket, asio::buffer(bytes));
  std::string answer;
  asio::error_code error;
  char chunk[4096];
  for (;;) {
    size_t n = socket.read_some(asio::buffer(chunk), error);
    answer.append(chunk, n);
    if (error) break;
  }
  return answer;
}

}  // namespace qh::namesvc::test
