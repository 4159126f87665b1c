// One client connection: reads requests one after another, asks the handler
// for each reply, and sends the replies in order (pages from memory, files
// with sendfile). Over TLS the same session drives OpenSSL on the socket
// (TlsStream): it shakes hands first, and files go out in records read from the
// file; when OpenSSL must wait for the socket, the session waits for it on
// the event loop and repeats the step.
// The route of a request:
//   ReadRequestLine / ReadHeaderLine -> HeadersEnded (framing checks)
//   -> handler.Admit -> Admitted (refuse, or read the body up to its limit)
//   -> Respond (handler.Answer) -> Answered (now or later) -> Send (WriteReply)
//   -> AfterSend (next request or close)
#pragma once

#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/http/chunked_body.h"
#include "server/http/handler.h"
#include "server/http/listener.h"
#include "server/http/reply_writer.h"
#include "server/http/request.h"
#include "server/http/tls_context.h"
#include "server/http/tls_stream.h"

namespace qh {

class HttpSession : public std::enable_shared_from_this<HttpSession>, public HttpExchange {
 public:
  using Clock = std::chrono::steady_clock;

  // With a TLS context the connection speaks TLS; without one, plain HTTP.
  HttpSession(asio::ip::tcp::socket socket, HttpListener* listener, TlsContext tls = nullptr);
  ~HttpSession();

  // Begins reading; peer_address is the client's address as the accept reported it.
  void Start(std::string peer_address);
  // Closes the connection at once.
  void Close();
  // Drops the listener before it goes away.
  void Detach() { listener_ = nullptr; }
  // Closes the connection when its headers are overdue or it made no progress
  // for too long.
  void CloseIfStale(Clock::time_point now);

  const std::string& peer_address() const { return request_.peer_address; }
  // True while no complete request is being answered: between requests, or
  // with a handshake, a request line, headers or a body still arriving.
  bool WaitsForRequest() const;
  Clock::time_point waiting_since() const { return request_started_; }

 private:
  enum class State {
    Handshake, RequestLine, Headers, Admitting, Body, Answering, Sending, Draining, Closed
  };

  void Handshake();
  void Handshaken();
  // from_loop: called where the stack is shallow (a wait's completion, the
  // end of a handshake), so that a TLS read that completes at once may be
  // taken there and then.
  void Read(bool from_loop = false);
  void ReadTls(bool from_loop);
  void ResumeRead();
  void OnRead(const asio::error_code& ec, std::size_t n);
  void Process();
  bool TakeLine(std::string& line);
  void OnLine(std::string_view line);
  void HeadersEnded();
  // The framing checks of HeadersEnded; a refusal to send, or nothing.
  std::optional<Reply> FramingRefusal() const;
  void Admitted(Admission admission) override;
  void ReadBody();
  void TakeBody();
  void TakeChunkedBody();
  // Whether the body arrives too slowly to be worth its slot.
  bool BodyTooSlow(Clock::time_point now) const;
  void Respond();
  void Answered(Reply reply) override;
  void Send(Reply reply);
  void WriteMore();
  void WriteMoreTls();
  // The next piece of a body made while it is sent (WireAnswer::stream).
  void WriteStreamPiece();
  void WriteStreamPieceTls();
  // Makes the next piece; false when there is none to send: the body has
  // ended (AfterSend has gone on) or failed (the connection is closed).
  bool NextStreamPiece();
  // Over TLS: sends what is left of tls_out_; false when it must wait for the
  // socket (resume goes on once it has) or the connection has closed.
  bool PushTls(void (HttpSession::*resume)());
  // Waits for the socket as a TLS step asked, then goes on with resume.
  void AwaitTls(TlsStream::Step step, void (HttpSession::*resume)());
  void ContinueSentTls();
  void ShutdownTls();
  // Whether a plain connection is answered with a move to the https address.
  bool MovesToHttps() const;
  // The address the client connected to, as the host of an address.
  std::string LocalHostText() const;
  ssize_t SendHeadAndInlineFile(int fd, bool more_file);
  void AfterSend();
  void EndAfterSend();

  asio::ip::tcp::socket socket_;
  TlsContext tls_context_;  // kept while the stream below uses it
  std::optional<TlsStream> tls_;
  std::string_view tls_out_;  // bytes on their way through TLS, not yet taken
  std::vector<char> chunk_;  // a piece of file on its way through TLS
  std::string stream_piece_;  // a piece of a streamed body on its way
  HttpListener* listener_;
  HttpLimits limits_;
  Request request_;
  State state_ = State::RequestLine;
  std::unique_ptr<char[]> room_;  // what one read fills
  std::size_t room_size_ = 0;
  bool reading_ = false;  // a read is under way
  std::string pending_;   // received bytes not yet taken
  std::string line_;  // the line being taken, its room reused from line to line
  std::uint64_t requests_answered_ = 0;
  std::size_t header_bytes_ = 0;
  std::optional<ChunkedBody> chunked_;  // the decoder of a chunked body being read
  std::function<bool(std::string_view)> body_sink_;  // takes the body instead of request_.body
  std::uint64_t body_received_ = 0;  // body bytes taken so far
  Clock::time_point body_started_;
  WireAnswer answer_;
  bool close_after_send_ = true;
  std::size_t head_sent_ = 0;
  std::uint64_t file_sent_ = 0;
  Clock::time_point last_activity_;
  Clock::time_point request_started_;  // the first byte of the current request, or the wait for it
};

}  // namespace qh
