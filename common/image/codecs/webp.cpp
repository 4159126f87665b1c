#include "common/image/codecs/codecs.h"

#include <webp/decode.h>

namespace qh::codecs {

bool DecodeWebp(std::string_view file, RgbImage& image) {
  const auto* data = reinterpret_cast<const uint8_t*>(file.data());
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(data, file.size(), &features) != VP8_STATUS_OK) return false;
  if (features.has_animation) return false;
  // The size is checked before anything is decoded; the decoder writes into
  // the picture's own rows and refuses a stream that disagrees with it.
  if (!image.Allocate(features.width, features.height)) return false;
  const size_t bytes = image.Stride() * static_cast<size_t>(image.height);
  return WebPDecodeRGBInto(data, file.size(), image.pixels.get(), bytes, static_cast<int>(image.Stride())) !=
         nullptr;
}

}  // namespace qh::codecs
