// The first frame of a GIF picture, composed onto the picture's logical screen.
#pragma once

#include <string_view>

#include "common/image/rgb_image.h"

namespace qh {

// Decodes only as far as the first frame, so long animations cost no more than
// one picture. Transparent pixels and the screen outside the frame take the
// background colour. False for anything that is not a readable GIF.
bool DecodeGifFirstFrame(std::string_view file, RgbImage& image);

}  // namespace qh
