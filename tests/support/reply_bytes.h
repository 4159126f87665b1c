// The bytes a page's reply puts on the wire, as an HTTP/1.0 client gets them.
#pragma once

#include <string>

#include "server/http/reply_writer.h"
#include "server/request_context.h"

namespace qh::test {

// Takes the reply out of the request; "" when no page answered.
inline std::string ReplyBytes(RequestContext& request) {
  if (!request.reply) return {};
  Reply reply = std::move(*request.reply);
  request.reply.reset();
  const WireAnswer wire = WriteReply(std::move(reply), request.http, ConnectionAfter::kClose);
  return wire.head + std::string(wire.InlineFile());
}

}  // namespace qh::test
