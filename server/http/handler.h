// What the HTTP layer asks of the program that serves requests. Every call
// comes on the thread that runs the io_context.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "server/http/reply.h"
#include "server/http/request.h"

namespace qh {

// The decision taken when a request's headers have ended, before its body is read.
struct Admission {
  std::optional<Reply> refusal;  // answer this at once, without reading the body
  std::uint64_t body_limit = 0;  // the longest body this request may bring
};

class HttpHandler {
 public:
  using Decided = std::function<void(Admission)>;
  using Answered = std::function<void(Reply)>;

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
