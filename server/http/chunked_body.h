// A chunked request body, decoded as its bytes arrive: chunk-size lines (with
// any extensions, which are ignored), the chunks' data, and the trailer lines
// after the last chunk (read and dropped).
#pragma once

#include <cstdint>
#include <string>

namespace qh {

class ChunkedBody {
 public:
  enum class Step {
    kMore,      // every byte given was taken: read more
    kDone,      // the body and its trailer are complete; what follows stays in pending
    kBad,       // the framing is broken: answer 400 and close
    kTooLarge,  // the decoded body would pass the limit: answer 413 and close
  };

  explicit ChunkedBody(std::uint64_t limit) : limit_(limit) {}

  // Takes what it can from the front of pending, appending decoded data to body.
  Step Take(std::string& pending, std::string& body);

 private:
  enum class Part { kSizeLine, kData, kDataEnd, kTrailer };

  Step TakeSizeLine(std::string& pending, std::uint64_t body_size);
  Step TakeTrailerLine(std::string& pending);

  std::uint64_t limit_;
  Part part_ = Part::kSizeLine;
  std::uint64_t chunk_left_ = 0;   // data bytes of the current chunk not yet taken
  std::size_t trailer_bytes_ = 0;  // all trailer lines so far
};

}  // namespace qh
