// The Exif orientation readers (of a JPEG, of a WebP) on any bytes, and the
// turn they ask for applied to a small picture.
#include <cstdint>
#include <string_view>

#include "common/image/exif_orientation.h"
#include "common/image/image_orientation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const int orientation = qh::ReadExifOrientation(bytes);
  if (orientation < 1 || orientation > 8) __builtin_trap();
  const int webp_orientation = qh::ReadWebpOrientation(bytes);
  if (webp_orientation < 1 || webp_orientation > 8) __builtin_trap();
  qh::RgbImage picture;
  if (!picture.Allocate(3, 2)) return 0;
  for (int i = 0; i < 18; ++i) picture.pixels[i] = static_cast<uint8_t>(i);
  qh::ApplyOrientation(picture, orientation);
  if (picture.width * picture.height != 6) __builtin_trap();
  return 0;
}
