// WebP pictures through libwebp.
#pragma once

#include <string_view>

#include "common/image/rgb_image.h"

namespace qh {

// Decodes a still WebP picture as stored (see ReadWebpOrientation for how it
// stands upright). Alpha is dropped. False for anything that is not a readable
// still picture (an animation among them) or is larger than kMaxPicturePixels.
bool DecodeWebp(std::string_view file, RgbImage& image);

}  // namespace qh
