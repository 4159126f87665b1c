// The video frame reader on any bytes, handed to it as a file in memory.
// A frame that decodes must have the size it says.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/image/video_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = ::memfd_create("video", MFD_CLOEXEC);
  if (fd < 0) return 0;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  qh::RgbImage image;
  // Short bounds: an input that makes the reader work long is a finding of its own.
  const qh::VideoLimits limits{std::chrono::milliseconds(2000), int64_t{1920} * 1080};
  if (done == size && qh::DecodeVideoFrame("/proc/self/fd/" + std::to_string(fd), image, limits)) {
    if (image.width <= 0 || image.height <= 0) std::abort();
    volatile uint8_t last = image.Row(image.height - 1)[image.width * 3 - 1];
    (void)last;
  }
  ::close(fd);
  return 0;
}
