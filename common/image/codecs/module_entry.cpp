// The C entry points of qhcodecs.so; the only symbols it exports.
#include "common/image/codecs/codecs.h"
#include "common/image/codecs/module_interface.h"

// Default visibility lets dlsym in codec_module.cpp find these unmangled C names.
#define QH_EXPORT __attribute__((visibility("default")))

extern "C" {

// The loader compares this value, compiled into the module, with its own.
QH_EXPORT int qh_codecs_interface() { return qh::kCodecsInterface; }

// The pointer and size become a view without copying. The image pointer must not be null.
QH_EXPORT bool qh_codecs_decode_heif(const char* data, std::size_t size, qh::RgbImage* image) {
  return qh::codecs::DecodeHeif(std::string_view(data, size), *image);
}

QH_EXPORT bool qh_codecs_decode_webp(const char* data, std::size_t size, qh::RgbImage* image) {
  return qh::codecs::DecodeWebp(std::string_view(data, size), *image);
}

// The path must be NUL-terminated, since it is turned into a std::string.
QH_EXPORT bool qh_codecs_decode_video(const char* path, qh::RgbImage* image, const qh::VideoLimits* limits) {
  return qh::codecs::DecodeVideoFrame(path, *image, *limits);
}

}  // extern "C"
