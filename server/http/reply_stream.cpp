#include "server/http/reply_stream.h"


namespace qh {

namespace {

// One piece of body per write: large enough that the system calls stay few,
// small enough that many answers at once hold little.
constexpr std::size_t kPieceSize = 65536;
// "ffffffff\r\n" before a chunk's bytes; the size is written into the room kept.
constexpr std::size_t kChunkHead = 10;

}  // namespace

bool StreamedBody::Next(std::string& piece) {
  piece.clear();
  if (ended_) return true;
  const std::size_t head = chunked_ ? kChunkHead : 0;
  piece.resize(head + kPieceSize);
  const std::ptrdiff_t n = source_->Fill(piece.data() + head, kPieceSize);
  if (n < 0) return false;
  if (n == 0) {
    ended_ = true;
    source_.reset();
    if (chunked_)
      piece = "0\r\n\r\n";
    else
      piece.clear();
    return true;
  }
  piece.resize(head + static_cast<std::size_t>(n));
  if (chunked_) {
    // A piece is at most kPieceSize: eight hex digits always hold its size.
    static constexpr char kHex[] = "0123456789abcdef";
    for (int digit = 7; digit >= 0; --digit) piece[static_cast<std::size_t>(7 - digit)] = kHex[(n >> (4 * digit)) & 0xF];
    piece[8] = '\r';
    piece[9] = '\n';
    piece += "\r\n";
  }
  return true;
}

}  // namespace qh
