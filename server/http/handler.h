// What the HTTP layer asks of the program that serves requests. Every call
// comes on the thread that runs the io_context.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "server/http/reply.h"
#include "server/http/request.h"

namespace qh {

// The decision taken when a request's headers have ended, before its body is read.
struct Admission {
  std::optional<Reply> refusal;  // answer this at once, without reading the body
  std::uint64_t body_limit = 0;  // the longest body this request may bring
  // When set, the body is handed here piece by piece as it arrives instead of
  // being kept in Request::body (a PUT's file, which may pass the in-memory
  // cap; the sink keeps its own limit). It returns false to stop reading: the
  // request is then answered at once, and that reply must close the connection.
  std::function<bool(std::string_view piece)> body_sink;
};

// The connection's side of one request: where the handler's decisions go.
class HttpExchange {
 public:
  virtual void Admitted(Admission admission) = 0;
  virtual void Answered(Reply reply) = 0;

 protected:
  ~HttpExchange() = default;
};

// A call back to the connection, which it keeps alive until it is made;
// made, copied and kept without asking the heap for anything. Member is the
// HttpExchange function that takes the value.
template <typename Value, void (HttpExchange::*Member)(Value)>
class ExchangeCall {
 public:
  explicit ExchangeCall(std::shared_ptr<HttpExchange> exchange) : exchange_(std::move(exchange)) {}
  void operator()(Value value) const { ((*exchange_).*Member)(std::move(value)); }

 private:
  std::shared_ptr<HttpExchange> exchange_;
};

using DecidedCall = ExchangeCall<Admission, &HttpExchange::Admitted>;
using AnsweredCall = ExchangeCall<Reply, &HttpExchange::Answered>;

class HttpHandler {
 public:
  using Decided = DecidedCall;
  using Answered = AnsweredCall;

  virtual ~HttpHandler() = default;
  // The headers are complete. Calls decided exactly once, now or later (after
  // a password check, say), on the io thread.
  virtual void Admit(const Request& request, Decided decided) = 0;
  // The whole request, body included, has arrived. Calls answered exactly once
  // with the reply to send, now or later (work done on another thread posts
  // its result back), on the io thread.
  virtual void Answer(const Request& request, Answered answered) = 0;
};

}  // namespace qh
