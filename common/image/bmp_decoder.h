// Decoders for Windows bitmaps (.bmp) and icons (.ico). Every size and offset
// in the file is checked against the data before it is used.
#pragma once

#include <string_view>

#include "common/image/rgb_image.h"

namespace qh {

// A BMP file: 1, 4, 8, 16, 24 or 32 bits per pixel, uncompressed, with bit
// fields, or run-length encoded (RLE8, RLE4). False for anything else.
bool DecodeBmp(std::string_view file, RgbImage& image);

// The largest picture of an icon file (most pixels, then most colours), with
// transparent parts on white. Icons that hold a PNG picture give false.
bool DecodeIco(std::string_view file, RgbImage& image);

}  // namespace qh
