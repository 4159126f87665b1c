// JPEG reading with decoder-side scaling, and JPEG writing, over libjpeg-turbo.
#pragma once

#include <string>
#include <string_view>

#include "common/image/rgb_image.h"

namespace qh {

// The picture size a JPEG file's header states; false when it is no JPEG.
bool ReadJpegSize(std::string_view file, int& width, int& height);

// Decodes a JPEG at the smallest of the decoder's scales (1/8, 1/4, 3/8, ...)
// that still gives at least min_width x min_height pixels, which saves most of
// the work when a much smaller picture is wanted. Damage that only the end of
// the data shows (a picture cut short) counts as failure, so no half-grey
// picture is ever taken for a good one; harmless warnings do not.
bool DecodeJpegAtLeast(std::string_view file, int min_width, int min_height, RgbImage& image);

// Appends a baseline JPEG of the picture (4:2:0, the given quality) to out.
bool EncodeJpeg(const RgbImage& image, int quality, std::string& out);

}  // namespace qh
