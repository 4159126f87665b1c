// The one place where replies become bytes on the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/http/file_part.h"
#include "server/http/reply.h"
#include "server/http/request.h"

namespace qh {

// The bytes of one answer: head (status line, header lines and, for pages,
// the body), then a small file's bytes read ahead (InlineFile()), then
// file_size bytes of file from file_offset on.
struct WireAnswer {
  std::string head;
  // A small file is read here rather than onto the head's end, so that no
  // room is zero-filled before the read overwrites it; kept from answer to
  // answer and grown only when a larger small file comes.
  std::unique_ptr<char[]> inline_room;
  std::size_t inline_capacity = 0;
  std::size_t inline_size = 0;
  FileHandle file;
  std::uint64_t file_offset = 0;
  std::uint64_t file_size = 0;
  bool short_file = false;  // the file shrank: the connection must end after it
  std::optional<StreamedBody> stream;  // a body made while it is sent, after the head

  std::string_view InlineFile() const { return {inline_room.get(), inline_size}; }
  // Empty for the next answer; the head keeps its room unless it was large.
  void Clear();
};

// How the connection goes on after the answer.
enum class ConnectionAfter { kClose, kKeepOpen };

// Which part of its file a file reply sends for the request: the request's
// Range, If-Range and If-Modified-Since lines (GET and HEAD only) against the
// file's size and time.
FilePart FilePartFor(const Reply& reply, const Request& request);
// The status a file reply goes out with: "200", "206", "304" or "416".
std::string_view FileReplyStatus(const Reply& reply, const Request& request);

// Writes the reply for the request. A HEAD answer has its header lines only.
// A file answer to a GET or HEAD honours Range, If-Range and If-Modified-Since.
// An HTTP/1.1 answer after which the connection closes says "Connection:
// close"; an HTTP/1.0 answer on a kept connection says "Connection: keep-alive".
WireAnswer WriteReply(Reply reply, const Request& request, ConnectionAfter after);
// The same, written into out, whose room is reused.
void WriteReply(Reply reply, const Request& request, ConnectionAfter after, WireAnswer& out);

}  // namespace qh
