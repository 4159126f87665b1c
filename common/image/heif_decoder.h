// HEIF pictures (HEIC from phones, and AVIF) through libheif.
#pragma once

#include <string_view>

#include "common/image/rgb_image.h"

namespace qh {

// Decodes the primary picture of a HEIF or AVIF file, upright: libheif applies
// the container's own turning, mirroring and cropping (irot, imir, clap), which
// is where these formats keep the orientation. An Exif block in the file only
// repeats it for other programs and is not applied again. Alpha is dropped,
// deeper samples are brought to 8 bits. False for anything that is not a
// readable picture or is larger than kMaxPicturePixels.
bool DecodeHeif(std::string_view file, RgbImage& image);

}  // namespace qh
