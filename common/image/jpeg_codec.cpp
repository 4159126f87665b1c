#include "common/image/jpeg_codec.h"

#include <turbojpeg.h>

#include <cstring>
#include <memory>

namespace qh {
namespace {

struct TjDestroyer {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjDestroyer>;

// Fast inverse DCT: the error is far below what a thumbnail shows. Progressive
// files with absurd scan counts are refused rather than decoded for minutes.
constexpr int kDecodeFlags = TJFLAG_FASTDCT | TJFLAG_LIMITSCANS;

// The largest JPEG taken at all (134 megapixels, beyond any camera of the house).
constexpr int64_t kMaxJpegSourcePixels = int64_t{1} << 27;

const unsigned char* Bytes(std::string_view file) {
  return reinterpret_cast<const unsigned char*>(file.data());
}

struct JpegHeader {
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
};

bool ReadHeader(tjhandle tj, std::string_view file, JpegHeader& h) {
  return tjDecompressHeader3(tj, Bytes(file), file.size(), &h.width, &h.height, &h.subsampling,
                             &h.colorspace) == 0 &&
         h.width > 0 && h.height > 0;
}

// The smallest decoder scale not below the wanted size; full size when none is.
tjscalingfactor ChooseScale(const JpegHeader& h, int min_width, int min_height) {
  tjscalingfactor best{1, 1};
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  int64_t best_area = int64_t{h.width} * h.height;
  for (int i = 0; factors && i < count; ++i) {
    const tjscalingfactor f = factors[i];
    if (f.num > f.denom) continue;
    const int w = TJSCALED(h.width, f), hh = TJSCALED(h.height, f);
    if (w >= min_width && hh >= min_height && int64_t{w} * hh < best_area) {
      best = f;
      best_area = int64_t{w} * hh;
    }
  }
  return best;
}

// Warnings are accepted (many cameras write slightly odd files), except the
// one that says the data was cut short: that picture is partly grey.
bool Succeeded(tjhandle tj, int rc) {
  if (rc == 0) return true;
  return tjGetErrorCode(tj) == TJERR_WARNING &&
         std::strstr(tjGetErrorStr2(tj), "Premature end") == nullptr;
}

// Adobe applications store CMYK inverted, which is what nearly every CMYK JPEG is.
void CmykToRgb(const uint8_t* cmyk, RgbImage& image) {
  const size_t n = static_cast<size_t>(image.width) * image.height;
  uint8_t* rgb = image.pixels.get();
  for (size_t i = 0; i < n; ++i, cmyk += 4, rgb += 3) {
    const unsigned k = cmyk[3];
    rgb[0] = static_cast<uint8_t>(cmyk[0] * k / 255);
    rgb[1] = static_cast<uint8_t>(cmyk[1] * k / 255);
    rgb[2] = static_cast<uint8_t>(cmyk[2] * k / 255);
  }
}

bool DecodeCmyk(tjhandle tj, std::string_view file, RgbImage& image) {
  const size_t n = static_cast<size_t>(image.width) * image.height;
  auto cmyk = std::make_unique_for_overwrite<uint8_t[]>(n * 4);
  const int rc = tjDecompress2(tj, Bytes(file), file.size(), cmyk.get(), image.width, 0,
                               image.height, TJPF_CMYK, kDecodeFlags);
  if (!Succeeded(tj, rc)) return false;
  CmykToRgb(cmyk.get(), image);
  return true;
}

}  // namespace

bool ReadJpegSize(std::string_view file, int& width, int& height) {
  TjHandle tj(tjInitDecompress());
  JpegHeader h;
  if (!tj || !ReadHeader(tj.get(), file, h)) return false;
  width = h.width;
  height = h.height;
  return true;
}

bool DecodeJpegAtLeast(std::string_view file, int min_width, int min_height, RgbImage& image) {
  TjHandle tj(tjInitDecompress());
  JpegHeader h;
  if (!tj || !ReadHeader(tj.get(), file, h)) return false;
  // Progressive files need coefficient memory for the full size whatever the scale.
  if (int64_t{h.width} * h.height > kMaxJpegSourcePixels) return false;
  const tjscalingfactor scale = ChooseScale(h, min_width, min_height);
  if (!image.Allocate(TJSCALED(h.width, scale), TJSCALED(h.height, scale))) return false;
  if (h.colorspace == TJCS_CMYK || h.colorspace == TJCS_YCCK)
    return DecodeCmyk(tj.get(), file, image);
  const int rc = tjDecompress2(tj.get(), Bytes(file), file.size(), image.pixels.get(), image.width,
                               0, image.height, TJPF_RGB, kDecodeFlags);
  return Succeeded(tj.get(), rc);
}

bool EncodeJpeg(const RgbImage& image, int quality, std::string& out) {
  TjHandle tj(tjInitCompress());
  if (!tj || image.width <= 0 || image.height <= 0) return false;
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(tj.get(), image.pixels.get(), image.width, 0, image.height, TJPF_RGB,
                             &jpeg, &size, TJSAMP_420, quality, 0);
  if (rc == 0) out.append(reinterpret_cast<const char*>(jpeg), size);
  tjFree(jpeg);
  return rc == 0;
}

}  // namespace qh
