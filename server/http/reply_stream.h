// A reply body made while it is sent (a folder packed as one archive): the
// session asks for one piece at a time and writes it before asking again, so
// that the memory an answer holds does not grow with its length.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace qh {

class ReplyStream {
 public:
  virtual ~ReplyStream() = default;
  // Writes the next bytes of the body into room (at most size of them) and
  // says how many: 0 when the body is complete, -1 when it cannot be
  // completed (the connection then ends without the proper end, so that the
  // client sees the answer cut short rather than a damaged whole).
  virtual std::ptrdiff_t Fill(char* room, std::size_t size) = 0;
};

// A stream's body as it goes on the wire: in chunks (HTTP/1.1), else as it is
// up to the connection's end (HTTP/1.0).
class StreamedBody {
 public:
  StreamedBody(std::unique_ptr<ReplyStream> source, bool chunked)
      : source_(std::move(source)), chunked_(chunked) {}
  // The next piece to write into piece: false when the body cannot be
  // completed; an empty piece when everything has been written.
  bool Next(std::string& piece);

 private:
  std::unique_ptr<ReplyStream> source_;
  bool chunked_ = true;
  bool ended_ = false;
};

}  // namespace qh
