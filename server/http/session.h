// One client connection: reads requests, hands them to the server object and
// sends the answers (pages from memory, files with sendfile).
#pragma once

#include <asio.hpp>
#include <chrono>
#include <memory>
#include <string>

#include "server/http/listener.h"
#include "server/http/request.h"

namespace qh {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(asio::ip::tcp::socket socket, HttpListener* listener);
  ~HttpSession();

  // Begins reading; peer is the client's address as the accept reported it.
  void Start(const asio::ip::tcp::endpoint& peer);
  // Closes the connection at once.
  void Close();
  // Drops the listener before it goes away.
  void Detach() { listener_ = nullptr; }
  // Closes the connection when it has been silent for longer than the limit.
  void CloseIfIdle(std::chrono::steady_clock::time_point now, std::chrono::seconds limit);

 private:
  enum class State { RequestLine, Headers, Body, Checking, Sending, Draining, Closed };

  void Read();
  void OnRead(const asio::error_code& ec, std::size_t n);
  void Process();
  bool TakeLine(std::string& line);
  void OnLine(std::string_view line);
  void HandleRequest();
  void HandleMethod();
  void ResumeAfterPasswordCheck();
  void HandleGet(bool head);
  void HandlePostBody();
  void Log(std::string_view status);

  // The answers, each followed by a close unless it says otherwise.
  void SendNotFound();
  void SendStandard(std::string bytes);
  void SendAnswer(bool close_after);
  void WriteMore();
  void AfterSend();

  asio::ip::tcp::socket socket_;
  HttpListener* listener_;
  HttpLimits limits_;
  THttpConnection request_;
  State state_ = State::RequestLine;
  char buffer_[16384];
  std::string pending_;      // received bytes not yet taken as lines
  std::size_t header_bytes_ = 0;
  bool close_after_send_ = true;
  std::size_t head_sent_ = 0;
  std::uint64_t file_sent_ = 0;
  std::chrono::steady_clock::time_point last_activity_;
};

}  // namespace qh
