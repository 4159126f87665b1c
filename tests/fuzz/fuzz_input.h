// Splitting one fuzzer input into several texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qh::fuzz {

// Hands out the pieces of an input separated by a NUL byte; the last piece
// takes whatever is left.
class Pieces {
 public:
  Pieces(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}
  std::string_view Next() {
    const size_t cut = rest_.find('\0');
    std::string_view piece = rest_.substr(0, cut);
    rest_ = cut == std::string_view::npos ? std::string_view() : rest_.substr(cut + 1);
    return piece;
  }
  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

}  // namespace qh::fuzz
