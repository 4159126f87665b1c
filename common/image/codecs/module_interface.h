// What the server and qhcodecs.so agree on: the module's C entry points,
// looked up by name after loading it (common/image/codec_module.cpp).
#pragma once

#include <cstddef>

#include "common/image/rgb_image.h"
#include "common/image/video_frame.h"

extern "C" {
// Returns kCodecsInterface of the build that made the module, so that a module
// from another build is refused rather than called.
int qh_codecs_interface();
bool qh_codecs_decode_heif(const char* data, std::size_t size, qh::RgbImage* image);
bool qh_codecs_decode_webp(const char* data, std::size_t size, qh::RgbImage* image);
bool qh_codecs_decode_video(const char* path, qh::RgbImage* image, const qh::VideoLimits* limits);
}

namespace qh {
// Changes whenever an entry point's parameters or the layouts it passes change.
constexpr int kCodecsInterface = 1000 + static_cast<int>(sizeof(RgbImage) + sizeof(VideoLimits));
}  // namespace qh
