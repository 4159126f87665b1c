#include "common/image/exif_orientation.h"

#include <cstdint>

namespace qh {

namespace {

constexpr int kUpright = 1;
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;
constexpr std::string_view kExifName{"Exif\0\0", 6};

uint8_t Byte(std::string_view data, size_t at) { return static_cast<uint8_t>(data[at]); }

// The TIFF structure inside the Exif block, in its own byte order. Every
// read is checked against the block's end.
class TiffReader {
 public:
  explicit TiffReader(std::string_view tiff) : tiff_(tiff) {}

  bool ReadHeader(uint32_t& first_directory) {
    if (tiff_.size() < 8) return false;
    if (tiff_.substr(0, 2) == "II") little_endian_ = true;
    else if (tiff_.substr(0, 2) == "MM") little_endian_ = false;
    else return false;
    uint16_t magic = 0;
    return Read16(2, magic) && magic == 42 && Read32(4, first_directory);
  }

  bool Read16(uint64_t at, uint16_t& value) const {
    if (at + 2 > tiff_.size()) return false;
    const unsigned a = Byte(tiff_, at), b = Byte(tiff_, at + 1);
    value = static_cast<uint16_t>(little_endian_ ? a | b << 8 : a << 8 | b);
    return true;
  }

  bool Read32(uint64_t at, uint32_t& value) const {
    uint16_t first = 0, second = 0;
    if (!Read16(at, first) || !Read16(at + 2, second)) return false;
    value = little_endian_ ? uint32_t{second} << 16 | first : uint32_t{first} << 16 | second;
    return true;
  }

 private:
  std::string_view tiff_;
  bool little_endian_ = false;
};

// Entries are 12 bytes: tag, type, count, then the value itself when it fits
// in four bytes (a SHORT sits in the first two).
int OrientationIn(std::string_view tiff) {
  TiffReader reader(tiff);
  uint32_t directory = 0;
  uint16_t entries = 0;
  if (!reader.ReadHeader(directory) || !reader.Read16(directory, entries)) return kUpright;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint64_t entry = uint64_t{directory} + 2 + uint64_t{i} * 12;
    uint16_t tag = 0, type = 0, value = 0;
    uint32_t count = 0;
    if (!reader.Read16(entry, tag) || !reader.Read16(entry + 2, type) ||
        !reader.Read32(entry + 4, count) || !reader.Read16(entry + 8, value))
      return kUpright;
    if (tag != kOrientationTag) continue;
    if (type != kShortType || count != 1 || value < 1 || value > 8) return kUpright;
    return value;
  }
  return kUpright;
}

uint32_t Little32(std::string_view data, size_t at) {
  return uint32_t{Byte(data, at)} | uint32_t{Byte(data, at + 1)} << 8 | uint32_t{Byte(data, at + 2)} << 16 |
         uint32_t{Byte(data, at + 3)} << 24;
}

}  // namespace

int ReadWebpOrientation(std::string_view webp) {
  constexpr size_t kHeader = 12;  // "RIFF", the size, "WEBP"
  if (webp.size() < kHeader || webp.substr(0, 4) != "RIFF" || webp.substr(8, 4) != "WEBP") return kUpright;
  size_t at = kHeader;
  while (at + 8 <= webp.size()) {
    const uint64_t length = Little32(webp, at + 4);
    if (at + 8 + length > webp.size()) return kUpright;
    if (webp.substr(at, 4) == "EXIF") {
      std::string_view tiff = webp.substr(at + 8, static_cast<size_t>(length));
      // Some writers keep the JPEG segment's "Exif\0\0" in front of the TIFF data.
      if (tiff.substr(0, kExifName.size()) == kExifName) tiff.remove_prefix(kExifName.size());
      return OrientationIn(tiff);
    }
    at += 8 + static_cast<size_t>(length) + (length & 1);  // chunks are padded to an even size
  }
  return kUpright;
}

int ReadExifOrientation(std::string_view jpeg) {
  if (jpeg.size() < 4 || Byte(jpeg, 0) != 0xFF || Byte(jpeg, 1) != 0xD8) return kUpright;
  size_t at = 2;
  // The Exif block comes among the header segments, before the picture data.
  while (at + 4 <= jpeg.size()) {
    if (Byte(jpeg, at) != 0xFF) return kUpright;
    const uint8_t marker = Byte(jpeg, at + 1);
    if (marker == 0xFF) {  // fill byte before a marker
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return kUpright;  // start of scan, end of image
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {  // markers without a length
      at += 2;
      continue;
    }
    const size_t length = size_t{Byte(jpeg, at + 2)} << 8 | Byte(jpeg, at + 3);
    if (length < 2 || at + 2 + length > jpeg.size()) return kUpright;
    const std::string_view payload = jpeg.substr(at + 4, length - 2);
    if (marker == 0xE1 && payload.substr(0, kExifName.size()) == kExifName)
      return OrientationIn(payload.substr(kExifName.size()));
    at += 2 + length;
  }
  return kUpright;
}

}  // namespace qh
