// The one place where replies become bytes on the wire.
#pragma once

#include <cstdint>
#include <string>

#include "server/http/reply.h"
#include "server/http/request.h"

namespace qh {

// The bytes of one answer: head (status line, header lines and, for pages and
// small files, the body), then file_size bytes of file from file_offset on.
struct WireAnswer {
  std::string head;
  FileHandle file;
  std::uint64_t file_offset = 0;
  std::uint64_t file_size = 0;
  bool short_file = false;  // the file shrank: the connection must end after it
};

// How the connection goes on after the answer.
enum class ConnectionAfter { kClose, kKeepOpen };

// Writes the reply for the request. A HEAD answer has its header lines only.
// A file answer to a GET or HEAD honours Range, If-Range and If-Modified-Since.
// An HTTP/1.1 answer after which the connection closes says "Connection:
// close"; an HTTP/1.0 answer on a kept connection says "Connection: keep-alive".
WireAnswer WriteReply(Reply reply, const Request& request, ConnectionAfter after);

}  // namespace qh
