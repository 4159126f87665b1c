// A decoded picture: 8-bit red, green and blue samples, rows packed top down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qh {

// The largest picture any decoder builds in memory (about 100 MB of samples);
// files that claim more are refused before anything is allocated.
inline constexpr int64_t kMaxPicturePixels = int64_t{1} << 25;

struct RgbImage {
  int width = 0;                      // pixels per row
  int height = 0;                     // rows
  std::unique_ptr<uint8_t[]> pixels;  // width * height * 3 samples, uninitialised at first

  // Makes room for a picture of that size; false for an empty or too large one.
  bool Allocate(int w, int h) {
    if (w <= 0 || h <= 0 || int64_t{w} * h > kMaxPicturePixels) return false;
    width = w;
    height = h;
    pixels = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(w) * h * 3);
    return true;
  }
  size_t Stride() const { return static_cast<size_t>(width) * 3; }
  uint8_t* Row(int y) { return pixels.get() + Stride() * static_cast<size_t>(y); }
  const uint8_t* Row(int y) const { return pixels.get() + Stride() * static_cast<size_t>(y); }
};

}  // namespace qh
