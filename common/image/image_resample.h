// Scaling a picture to an exact size with an area (box) filter: every target
// pixel is the average of the source area it covers, partly covered source
// pixels weighted by their share.
#pragma once

#include "common/image/rgb_image.h"

namespace qh {

// Scales source to width x height into target; false when the size is empty
// or too large.
bool ResampleArea(const RgbImage& source, int width, int height, RgbImage& target);

}  // namespace qh
