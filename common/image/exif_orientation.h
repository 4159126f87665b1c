// The orientation a camera recorded in a JPEG's Exif block: how the stored
// pixels must be turned or mirrored to stand upright.
#pragma once

#include <string_view>

namespace qh {

// The orientation tag (0x0112) of the first Exif block's first image
// directory: 1 (upright) to 8. 1 when the file has no Exif block, no tag, or
// anything about them is out of bounds or malformed.
int ReadExifOrientation(std::string_view jpeg);

// The same tag in the EXIF chunk of a WebP file (its RIFF container); 1 when
// there is none or anything about it is malformed.
int ReadWebpOrientation(std::string_view webp);

}  // namespace qh
