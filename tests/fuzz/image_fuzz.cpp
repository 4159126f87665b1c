// One image decoder, chosen when the harness is built (QH_DECODER), fed with
// the whole input as a file. A picture that decodes must have the size it says.
#include <cstdlib>

#include "common/image/bmp_decoder.h"
#include "common/image/gif_decoder.h"
#include "common/image/heif_decoder.h"
#include "common/image/jpeg_codec.h"
#include "common/image/rgb_image.h"
#include "common/image/webp_decoder.h"

namespace {

bool Decode(std::string_view file, qh::RgbImage& image) {
#if QH_DECODER == 1
  return qh::DecodeBmp(file, image);
#elif QH_DECODER == 2
  return qh::DecodeIco(file, image);
#elif QH_DECODER == 3
  return qh::DecodeGifFirstFrame(file, image);
#elif QH_DECODER == 4
  int width = 0, height = 0;
  if (!qh::ReadJpegSize(file, width, height)) return false;
  return qh::DecodeJpegAtLeast(file, 100, 75, image);
#elif QH_DECODER == 5
  return qh::DecodeHeif(file, image);  // HEIC, HEIF and AVIF
#elif QH_DECODER == 6
  return qh::DecodeWebp(file, image);
#else
#error "QH_DECODER names no decoder"
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qh::RgbImage image;
  if (!Decode(std::string_view(reinterpret_cast<const char*>(data), size), image)) return 0;
  if (image.width <= 0 || image.height <= 0) std::abort();
  // Touch the last byte of the last row: it must be inside the picture.
  volatile uint8_t last = image.Row(image.height - 1)[image.width * 3 - 1];
  (void)last;
  return 0;
}
