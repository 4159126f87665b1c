// The public decoders of heif_decoder.h, webp_decoder.h and video_frame.h.
// Linked with the codecs themselves (tests, fuzzers) they call them directly;
// in the server they load qhcodecs.so from beside the program on first use.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <mutex>

#include "common/image/codecs/module_interface.h"
#include "common/image/heif_decoder.h"
#include "common/image/webp_decoder.h"

// Weak: present only where the codec sources are linked in.
namespace qh::codecs {
[[gnu::weak]] bool DecodeHeif(std::string_view file, RgbImage& image);
[[gnu::weak]] bool DecodeWebp(std::string_view file, RgbImage& image);
[[gnu::weak]] bool DecodeVideoFrame(const std::string& path, RgbImage& image, const VideoLimits& limits);
}  // namespace qh::codecs

namespace qh {

namespace {

using QhDecodeBytes = decltype(&qh_codecs_decode_heif);
using QhDecodeVideo = decltype(&qh_codecs_decode_video);

struct CodecModule {
  QhDecodeBytes heif = nullptr;
  QhDecodeBytes webp = nullptr;
  QhDecodeVideo video = nullptr;
};

// The module lies beside the running program, never on a search path.
std::string ModulePath() {
  char exe[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  std::string path(exe, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + "qhcodecs.so";
}

CodecModule Load() {
  CodecModule module;
  const std::string path = ModulePath();
  void* handle = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "HEIF, WebP and video thumbnails are off: %s\n", path.empty() ? "no program path" : ::dlerror());
    return module;
  }
  auto interface = reinterpret_cast<decltype(&qh_codecs_interface)>(::dlsym(handle, "qh_codecs_interface"));
  if (!interface || interface() != kCodecsInterface) {
    std::fprintf(stderr, "HEIF, WebP and video thumbnails are off: %s is from another build\n", path.c_str());
    return module;
  }
  module.heif = reinterpret_cast<QhDecodeBytes>(::dlsym(handle, "qh_codecs_decode_heif"));
  module.webp = reinterpret_cast<QhDecodeBytes>(::dlsym(handle, "qh_codecs_decode_webp"));
  module.video = reinterpret_cast<QhDecodeVideo>(::dlsym(handle, "qh_codecs_decode_video"));
  return module;
}

// Loaded once, by whichever thumbnail thread needs it first; kept loaded.
const CodecModule& Module() {
  static std::once_flag once;
  static CodecModule module;
  std::call_once(once, [] { module = Load(); });
  return module;
}

}  // namespace

bool DecodeHeif(std::string_view file, RgbImage& image) {
  if (codecs::DecodeHeif) return codecs::DecodeHeif(file, image);
  const auto decode = Module().heif;
  return decode && decode(file.data(), file.size(), &image);
}

bool DecodeWebp(std::string_view file, RgbImage& image) {
  if (codecs::DecodeWebp) return codecs::DecodeWebp(file, image);
  const auto decode = Module().webp;
  return decode && decode(file.data(), file.size(), &image);
}

bool DecodeVideoFrame(const std::string& path, RgbImage& image, const VideoLimits& limits) {
  if (codecs::DecodeVideoFrame) return codecs::DecodeVideoFrame(path, image, limits);
  const auto decode = Module().video;
  return decode && decode(path.c_str(), &image, &limits);
}

}  // namespace qh
