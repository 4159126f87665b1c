/*
 * Decodes the primary picture of a HEIF file held in memory into 8-bit interleaved RGB. The
 * context reads the bytes in place, the handle's upright size is checked against kMaxPicturePixels
 * before any decoding, and the decoded rows are then copied into the picture. Each libheif object
 * is owned by a unique_ptr with its matching release call, so every early return frees whatever
 * was made before it.
 */
#include "common/image/codecs/codecs.h"

#include <libheif/heif.h>

#include <cstring>
#include <memory>

namespace qh::codecs {

namespace {

// No side of a picture that passes kMaxPicturePixels can be longer than this
// in practice; libheif refuses larger ones before it allocates anything.
constexpr int kMaxSide = 1 << 15;

struct ContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

bool Ok(const heif_error& error) { return error.code == heif_error_Ok; }

bool CopyRows(const heif_image* decoded, RgbImage& image) {
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  const int width = heif_image_get_width(decoded, heif_channel_interleaved);
  const int height = heif_image_get_height(decoded, heif_channel_interleaved);
  // Rows may be padded, so the stride can exceed three bytes per pixel but never fall short. The
  // int64_t keeps width * 3 from overflowing int: a width of 1000 needs a stride of at least 3000.
  if (plane == nullptr || stride < int64_t{width} * 3) return false;
  if (!image.Allocate(width, height)) return false;
  for (int y = 0; y < height; ++y)
    std::memcpy(image.Row(y), plane + static_cast<size_t>(stride) * y, image.Stride());
  return true;
}

}  // namespace

bool DecodeHeif(std::string_view file, RgbImage& image) {
  std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
  if (!context) return false;
  // Gives libheif the side limit, so it refuses oversized pictures before allocating.
  heif_context_set_maximum_image_size_limit(context.get(), kMaxSide);
  if (!Ok(heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr)))
    return false;
  heif_image_handle* raw_handle = nullptr;
  if (!Ok(heif_context_get_primary_image_handle(context.get(), &raw_handle))) return false;
  // Owned from here on, so the handle is released on each return below.
  std::unique_ptr<heif_image_handle, HandleRelease> handle(raw_handle);
  // The size once upright; checked before the picture is decoded.
  const int width = heif_image_handle_get_width(handle.get());
  const int height = heif_image_handle_get_height(handle.get());
  // The product is taken in int64_t because 50000 * 50000 would overflow int.
  if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxPicturePixels) return false;
  std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
  if (!options) return false;
  // Deeper pictures come out as 8 bits per channel, the three-byte layout CopyRows expects.
  options->convert_hdr_to_8bit = 1;
  heif_image* raw_image = nullptr;
  if (!Ok(heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                            options.get())))
    return false;
  std::unique_ptr<heif_image, ImageRelease> decoded(raw_image);
  return CopyRows(decoded.get(), image);
}

}  // namespace qh::codecs
