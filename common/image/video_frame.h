// One frame of a video (.mp4, .mov, .m4v, .webm) through FFmpeg's libraries,
// for the video's thumbnails.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "common/image/rgb_image.h"

namespace qh {

// Bounds on the work one frame may cost. Phones record up to 4K (3840 x 2160
// and 4096 x 2160); a decoder for larger frames holds several of them at once.
struct VideoLimits {
  std::chrono::milliseconds time{10000};            // opening, seeking and decoding together
  int64_t max_pixels = int64_t{4096} * 2304;        // per frame, checked before decoding
};

// The frame about one second in (half way through a shorter video), upright
// as the video's display matrix says (phones record turned pictures that way).
// Only the MP4/QuickTime and Matroska/WebM containers and the H.264, HEVC,
// VP8, VP9, AV1 and MPEG-4 video codecs are read. False when the file is no
// such video, is damaged, or passes a limit.
bool DecodeVideoFrame(const std::string& path, RgbImage& image, const VideoLimits& limits = {});

}  // namespace qh
