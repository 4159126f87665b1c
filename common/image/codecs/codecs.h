// The decoders that need the large codec libraries (libheif, libwebp and
// FFmpeg's, with everything they pull in). They are built into the module
// qhcodecs.so, which the server loads the first time a picture or video
// needs one (common/image/codec_module.cpp), so that a server that never
// makes such a thumbnail does not carry those libraries in memory. Tests and
// fuzzers link them in directly.
#pragma once

#include <string>
#include <string_view>

#include "common/image/rgb_image.h"
#include "common/image/video_frame.h"

namespace qh::codecs {

bool DecodeHeif(std::string_view file, RgbImage& image);
bool DecodeWebp(std::string_view file, RgbImage& image);
bool DecodeVideoFrame(const std::string& path, RgbImage& image, const VideoLimits& limits);

}  // namespace qh::codecs
