#include "server/http/chunked_body.h"

#include <algorithm>
#include <string_view>

#include "server/http/request_reader.h"

namespace qh {

namespace {

// A size line or a trailer line longer than this is not a client we serve.
constexpr std::size_t kMaxLine = 4096;
// All trailer lines together.
constexpr std::size_t kMaxTrailer = 16384;
// Sixteen hex digits hold any 64-bit size; more would overflow.
constexpr std::size_t kMaxSizeDigits = 16;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Lines end in CR LF only: a reader that also took a bare LF (or a bare CR)
// would cut the body where another reader of the same bytes does not.
enum class LineState { kIncomplete, kBad, kTaken };

LineState TakeCrLfLine(std::string& pending, std::string& line) {
  const std::size_t lf = pending.find('\n');
  if (lf == std::string::npos) return pending.size() > kMaxLine ? LineState::kBad : LineState::kIncomplete;
  if (lf == 0 || pending[lf - 1] != '\r' || lf > kMaxLine) return LineState::kBad;
  line.assign(pending, 0, lf - 1);
  pending.erase(0, lf + 1);
  return HoldsControlByte(line) ? LineState::kBad : LineState::kTaken;
}

// "1a2b", then optional whitespace and ";extensions": the size, or false.
bool ReadChunkSize(std::string_view line, std::uint64_t& size) {
  std::size_t digits = 0;
  size = 0;
  while (digits < line.size() && HexValue(line[digits]) >= 0) {
    size = size * 16 + static_cast<std::uint64_t>(HexValue(line[digits]));
    if (++digits > kMaxSizeDigits) return false;
  }
  if (digits == 0) return false;
  std::string_view rest = line.substr(digits);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  return rest.empty() || rest.front() == ';';
}

}  // namespace

ChunkedBody::Step ChunkedBody::TakeSizeLine(std::string& pending, std::uint64_t body_size) {
  std::string line;
  switch (TakeCrLfLine(pending, line)) {
    case LineState::kIncomplete: return Step::kMore;
    case LineState::kBad: return Step::kBad;
    case LineState::kTaken: break;
  }
  std::uint64_t size = 0;
  if (!ReadChunkSize(line, size)) return Step::kBad;
  if (size > limit_ - std::min(limit_, body_size)) return Step::kTooLarge;
  chunk_left_ = size;
  part_ = size == 0 ? Part::kTrailer : Part::kData;
  return Step::kDone;
}

ChunkedBody::Step ChunkedBody::TakeTrailerLine(std::string& pending) {
  std::string line;
  switch (TakeCrLfLine(pending, line)) {
    case LineState::kIncomplete: return Step::kMore;
    case LineState::kBad: return Step::kBad;
    case LineState::kTaken: break;
  }
  if (line.empty()) return Step::kDone;
  trailer_bytes_ += line.size();
  if (trailer_bytes_ > kMaxTrailer) return Step::kBad;
  return Step::kMore;
}

ChunkedBody::Step ChunkedBody::Take(std::string& pending, std::string& body) {
  for (;;) {
    switch (part_) {
      case Part::kSizeLine: {
        const Step step = TakeSizeLine(pending, body.size());
        if (step != Step::kDone) return step;
        break;
      }
      case Part::kData: {
        const auto take = static_cast<std::size_t>(
            std::min<std::uint64_t>(chunk_left_, pending.size()));
        body.append(pending, 0, take);
        pending.erase(0, take);
        chunk_left_ -= take;
        if (chunk_left_ > 0) return Step::kMore;
        part_ = Part::kDataEnd;
        break;
      }
      case Part::kDataEnd:
        if (pending.size() < 2) return Step::kMore;
        if (pending.compare(0, 2, "\r\n") != 0) return Step::kBad;
        pending.erase(0, 2);
        part_ = Part::kSizeLine;
        break;
      case Part::kTrailer: {
        const std::size_t before = pending.size();
        const Step step = TakeTrailerLine(pending);
        if (step == Step::kDone || step == Step::kBad) return step;
        // A trailer line was taken: go on with the next; else wait for more.
        if (pending.size() == before) return Step::kMore;
        break;
      }
    }
  }
}

}  // namespace qh
