/*
 * Decodes BMP files and the BMP-style images inside ICO files into an RgbImage. ReadDibHeader
 * reads the bitmap header, channel masks and palette into a DibInfo. DecodePixels then sends the
 * pixel data either to run-length expansion or to row-by-row decoding. DecodeIco picks one
 * directory entry; for icons, ApplyIconTransparency then lays the picture over white using its
 * alpha channel or its 1-bit mask.
 */
#include "common/image/bmp_decoder.h"

#include <climits>
#include <cstdint>
#include <vector>

namespace qh {
namespace {

// These are the compression codes as stored at offset 16 of a 40-byte or larger header.
enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

struct Color {
  uint8_t r = 0, g = 0, b = 0;
};

// One colour channel of a 16- or 32-bit pixel.
struct BitField {
  uint32_t mask = 0;  // the channel's bits
  int shift = 0;      // position of its lowest bit
  uint32_t max = 0;   // its largest value once shifted down

  // The shift counts the mask's low zero bits, so 0x03E0 gives shift 5 and max 31. A zero mask
  // leaves max at 0, and Of then returns 0.
  explicit BitField(uint32_t m = 0) : mask(m) {
    if (mask == 0) return;
    while (((mask >> shift) & 1u) == 0) ++shift;
    max = mask >> shift;
  }
  uint8_t Of(uint32_t pixel) const {
    if (max == 0) return 0;
    // Scales the channel to 0..255 with rounding: 16 out of a max of 31 gives (4080+15)/31 = 132.
    // The 64-bit product keeps a full 32-bit channel times 255 from overflowing.
    return static_cast<uint8_t>((uint64_t{(pixel & mask) >> shift} * 255 + max / 2) / max);
  }
};

// What a bitmap header says about the pixels that follow it.
struct DibInfo {
  int width = 0;
  int height = 0;
  bool top_down = false;  // rows stored from the top (negative height)
  int bits = 0;           // bits per pixel
  uint32_t compression = kRgb;
  size_t header_end = 0;       // offset just past header, masks and palette
  std::vector<Color> palette;  // for 8 bits per pixel and fewer
  BitField red, green, blue, alpha;
};

// Comparing length with size - offset, after checking offset, means offset + length is never
// computed and cannot wrap.
bool Fits(std::string_view d, size_t offset, size_t length) {
  return offset <= d.size() && length <= d.size() - offset;
}

// The values are little-endian: the low byte comes first.
uint16_t U16(std::string_view d, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8);
}

uint32_t U32(std::string_view d, size_t at) {
  return U16(d, at) | uint32_t{U16(d, at + 2)} << 16;
}

bool ValidDepth(int bits, uint32_t compression) {
  switch (compression) {
    case kRgb:
      return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case kRle8:
      return bits == 8;
    case kRle4:
      return bits == 4;
    case kBitFields:
    case kAlphaBitFields:
      return bits == 16 || bits == 32;
    default:
      return false;
  }
}

// The channel masks: from the header (or just after a 40-byte one) for bit
// fields, the fixed 5-5-5 and 8-8-8 layouts otherwise.
bool ReadMasks(std::string_view d, size_t off, uint32_t header_size, DibInfo& info, size_t& pos) {
  // Without bit-field compression, 16-bit pixels use the fixed 5-5-5 layout and 32-bit pixels use
  // 8-8-8 with alpha in the top byte. Other depths never read these masks.
  if (info.compression != kBitFields && info.compression != kAlphaBitFields) {
    bool five = info.bits == 16;
    info.red = BitField(five ? 0x7C00 : 0xFF0000);
    info.green = BitField(five ? 0x03E0 : 0xFF00);
    info.blue = BitField(five ? 0x001F : 0xFF);
    info.alpha = BitField(five ? 0 : 0xFF000000u);
    return true;
  }
  size_t count = info.compression == kAlphaBitFields ? 4 : 3;
  // A header large enough to hold the masks has them at off+40; a plain 40-byte header has them
  // just after it. With a 40-byte header and 3 masks, 12 bytes are read at pos and pos moves past
  // them.
  size_t at = off + 40;
  if (header_size < 40 + 4 * count) {
    if (!Fits(d, pos, 4 * count)) return false;
    at = pos;
    pos += 4 * count;
  }
  info.red = BitField(U32(d, at));
  info.green = BitField(U32(d, at + 4));
  info.blue = BitField(U32(d, at + 8));
  // An alpha mask follows the three colour masks in newer headers and in the 4-mask layout.
  if (count == 4 || header_size >= 56) info.alpha = BitField(U32(d, at + 12));
  return true;
}

bool ReadPalette(std::string_view d, uint32_t used, size_t entry_size, DibInfo& info, size_t& pos) {
  size_t count = used;
  if (info.bits <= 8) {
    // A used-colour count of 0 means the full 2^bits entries, for example 16 at 4 bits. More than
    // 256 entries for these depths is rejected.
    if (count == 0) count = size_t{1} << info.bits;
    if (count > 256) return false;
  }
  if (count > 65536 || !Fits(d, pos, count * entry_size)) return false;
  if (info.bits <= 8) {
    info.palette.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const size_t at = pos + i * entry_size;
      // Palette entries are stored blue, green, red, so they are reordered here.
      info.palette[i] = {static_cast<uint8_t>(d[at + 2]), static_cast<uint8_t>(d[at + 1]),
                         static_cast<uint8_t>(d[at])};
    }
  }
  pos += count * entry_size;  // larger depths may carry an unused palette too
  return true;
}

// Reads the header at off. An icon's header counts the mask rows in its height.
bool ReadDibHeader(std::string_view d, size_t off, bool icon, DibInfo& info) {
  if (!Fits(d, off, 4)) return false;
  const uint32_t size = U32(d, off);
  int64_t w, h;
  uint32_t used = 0;
  const bool core = size == 12;
  // A 12-byte core header holds unsigned 16-bit dimensions. If it does not fit, the size of 12
  // also fails the >= 40 test below, so the header is rejected.
  if (core && Fits(d, off, 12)) {
    w = U16(d, off + 4);
    h = U16(d, off + 6);
    info.bits = U16(d, off + 10);
  } else if (size >= 40 && size <= 1024 && Fits(d, off, size)) {
    w = static_cast<int32_t>(U32(d, off + 4));
    h = static_cast<int32_t>(U32(d, off + 8));
    info.bits = U16(d, off + 14);
    info.compression = U32(d, off + 16);
    used = U32(d, off + 32);
  } else {
    return false;
  }
  // An icon's height counts both the colour rows and the mask rows, so 32x64 stands for a 32x32
  // picture.
  if (icon) h /= 2;
  info.top_down = h < 0;
  if (h < 0) h = -h;
  // Dimensions are limited to 65535 each. The product is taken in 64 bits before it is compared
  // with kMaxPicturePixels.
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535 || w * h > kMaxPicturePixels) return false;
  info.width = static_cast<int>(w);
  info.height = static_cast<int>(h);
  if (!ValidDepth(info.bits, info.compression)) return false;
  // Run-length data is only accepted bottom-up.
  if (info.top_down && (info.compression == kRle8 || info.compression == kRle4)) return false;
  // Masks and palette are read from just past the header; pos tracks where they end.
  size_t pos = off + size;
  if (!ReadMasks(d, off, size, info, pos)) return false;
  if (!ReadPalette(d, used, core ? 3 : 4, info, pos)) return false;
  info.header_end = pos;
  return true;
}

Color PaletteColor(const DibInfo& info, uint32_t index) {
  return index < info.palette.size() ? info.palette[index] : Color{};
}

// Rows are padded to 4 bytes: width 3 at 24 bits is 72 bits, and (72+31)/32*4 gives 12 bytes.
size_t RowStride(const DibInfo& info) {
  return (static_cast<size_t>(info.width) * info.bits + 31) / 32 * 4;
}

// One stored row into RGB samples; alpha, when given, receives the alpha channel.
void DecodeRow(const uint8_t* src, const DibInfo& info, uint8_t* dst, uint8_t* alpha) {
  const int w = info.width;
  const int bits = info.bits;
  for (int x = 0; x < w; ++x, dst += 3) {
    Color c;
    if (bits <= 8) {
      const size_t bit = static_cast<size_t>(x) * bits;
      // Indexes are packed most significant bits first. At 4 bits, x=0 shifts by 4 to take the
      // high nibble and x=1 shifts by 0 to take the low nibble.
      const uint32_t index = (src[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      c = PaletteColor(info, index);
    } else if (bits == 24) {
      // 24-bit pixels are stored blue, green, red.
      c = {src[x * 3 + 2], src[x * 3 + 1], src[x * 3]};
    } else {
      const uint8_t* p = src + static_cast<size_t>(x) * (bits / 8);
      const uint32_t v = bits == 16 ? uint32_t{p[0]} | uint32_t{p[1]} << 8
                                    : uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                          uint32_t{p[3]} << 24;
      c = {info.red.Of(v), info.green.Of(v), info.blue.Of(v)};
      if (alpha) alpha[x] = info.alpha.Of(v);
    }
    dst[0] = c.r;
    dst[1] = c.g;
    dst[2] = c.b;
  }
}

bool DecodeUncompressed(std::string_view d, size_t off, const DibInfo& info, RgbImage& image,
                        std::vector<uint8_t>* alpha) {
  const size_t stride = RowStride(info);
  // The whole pixel block is checked before any allocation, so truncated data fails early.
  if (!Fits(d, off, stride * static_cast<size_t>(info.height))) return false;
  if (!image.Allocate(info.width, info.height)) return false;
  if (alpha) alpha->assign(static_cast<size_t>(info.width) * info.height, 0);
  const auto* base = reinterpret_cast<const uint8_t*>(d.data()) + off;
  for (int r = 0; r < info.height; ++r) {
    // Stored rows run bottom-up unless top_down is set, so stored row r goes to image row
    // height-1-r.
    const int y = info.top_down ? r : info.height - 1 - r;
    uint8_t* a = alpha ? alpha->data() + static_cast<size_t>(y) * info.width : nullptr;
    DecodeRow(base + stride * static_cast<size_t>(r), info, image.Row(y), a);
  }
  return true;
}

// Run-length data into palette indexes, bottom row first. Pixels that the data
// skips keep index 0. False when the data ends before its end marker.
bool ExpandRuns(std::string_view d, size_t pos, const DibInfo& info,
                std::vector<uint8_t>& indexes) {
  // The data comes in byte pairs. A count n>0 repeats c n times, with 4-bit data alternating c's
  // two nibbles. After a 0, the second byte decides: 0 ends the line, 1 ends the bitmap, 2 is a
  // move by dx,dy, and 3 or more is an absolute run of that many pixels.
  const bool four = info.compression == kRle4;
  const int64_t w = info.width, h = info.height;
  int64_t x = 0, y = 0;
  indexes.assign(static_cast<size_t>(w * h), 0);
  auto put = [&](uint8_t index) {
    // Pixels beyond the image are dropped, but x still advances, so overlong runs and moves never
    // write outside indexes.
    if (x < w && y < h) indexes[static_cast<size_t>(y * w + x)] = index;
    ++x;
  };
  while (Fits(d, pos, 2)) {
    const uint8_t n = static_cast<uint8_t>(d[pos]), c = static_cast<uint8_t>(d[pos + 1]);
    pos += 2;
    if (n > 0) {
      for (int i = 0; i < n; ++i) put(four ? ((i & 1) ? c & 0x0F : c >> 4) : c);
    } else if (c == 0) {
      x = 0;
      if (++y >= h) return true;
    } else if (c == 1) {
      return true;
    } else if (c == 2) {
      if (!Fits(d, pos, 2)) return false;
      x += static_cast<uint8_t>(d[pos]);
      y += static_cast<uint8_t>(d[pos + 1]);
      pos += 2;
      if (y >= h) return true;
    } else {
      const size_t bytes = four ? (c + 1u) / 2 : c;
      if (!Fits(d, pos, bytes)) return false;
      for (int i = 0; i < c; ++i) {
        const uint8_t b = static_cast<uint8_t>(d[pos + (four ? i / 2 : i)]);
        put(four ? ((i & 1) ? b & 0x0F : b >> 4) : b);
      }
      // Absolute runs are padded to even length; 3 bytes of 8-bit pixels move pos by 4.
      pos += (bytes + 1) & ~size_t{1};  // absolute runs are padded to a 16-bit boundary
    }
  }
  // Running out of pairs before an end marker counts as truncated data.
  return false;
}

bool DecodeRunLength(std::string_view d, size_t off, const DibInfo& info, RgbImage& image) {
  std::vector<uint8_t> indexes;
  if (!ExpandRuns(d, off, info, indexes) || !image.Allocate(info.width, info.height)) return false;
  for (int r = 0; r < info.height; ++r) {
    const uint8_t* src = indexes.data() + static_cast<size_t>(r) * info.width;
    // Indexes are held bottom row first, so index row r fills image row height-1-r.
    uint8_t* dst = image.Row(info.height - 1 - r);
    for (int x = 0; x < info.width; ++x, dst += 3) {
      const Color c = PaletteColor(info, src[x]);
      dst[0] = c.r;
      dst[1] = c.g;
      dst[2] = c.b;
    }
  }
  return true;
}

bool DecodePixels(std::string_view d, size_t off, const DibInfo& info, RgbImage& image,
                  std::vector<uint8_t>* alpha) {
  if (info.compression == kRle8 || info.compression == kRle4)
    return DecodeRunLength(d, off, info, image);
  return DecodeUncompressed(d, off, info, image, alpha);
}

void Whiten(uint8_t* px) {
  px[0] = px[1] = px[2] = 255;
}

// Puts the icon on white: by its alpha channel when it has one, else by its
// transparency mask (the 1-bit rows that follow the colour rows).
void ApplyIconTransparency(std::string_view d, size_t mask_off, const DibInfo& info,
                           const std::vector<uint8_t>& alpha, RgbImage& image) {
  bool has_alpha = false;
  // An all-zero alpha, or no alpha at all for depths below 32, falls back to the 1-bit mask.
  for (uint8_t a : alpha) has_alpha |= a != 0;
  if (has_alpha) {
    for (int y = 0; y < image.height; ++y) {
      uint8_t* px = image.Row(y);
      const uint8_t* a = alpha.data() + static_cast<size_t>(y) * image.width;
      for (int x = 0; x < image.width; ++x, px += 3)
        for (int c = 0; c < 3; ++c)
          px[c] = static_cast<uint8_t>((px[c] * a[x] + 255 * (255 - a[x]) + 127) / 255);
    }
    return;
  }
  // Mask rows hold 1 bit per pixel, padded to 4 bytes: width 20 gives 4 bytes a row.
  const size_t stride = (static_cast<size_t>(info.width) + 31) / 32 * 4;
  // If the mask does not fit in the data, the picture keeps its decoded colours.
  if (!Fits(d, mask_off, stride * static_cast<size_t>(info.height))) return;
  const auto* mask = reinterpret_cast<const uint8_t*>(d.data()) + mask_off;
  for (int r = 0; r < info.height; ++r) {
    const uint8_t* row = mask + stride * static_cast<size_t>(r);
    uint8_t* px = image.Row(info.top_down ? r : info.height - 1 - r);
    for (int x = 0; x < info.width; ++x, px += 3)
      if ((row[x / 8] >> (7 - x % 8)) & 1) Whiten(px);
  }
}

bool DecodeIconImage(std::string_view d, RgbImage& image) {
  DibInfo info;
  if (!ReadDibHeader(d, 0, true, info)) return false;
  std::vector<uint8_t> alpha;
  // Alpha is only collected for 32-bit pixels, the only depth that carries an alpha channel here.
  const bool wants_alpha = info.bits == 32;
  if (!DecodePixels(d, info.header_end, info, image, wants_alpha ? &alpha : nullptr)) return false;
  // Only plain and 3-mask bit-field icons look for a mask, which lies just after the colour rows.
  if (info.compression == kRgb || info.compression == kBitFields) {
    const size_t mask_off = info.header_end + RowStride(info) * static_cast<size_t>(info.height);
    ApplyIconTransparency(d, mask_off, info, alpha, image);
  }
  return true;
}

}  // namespace

bool DecodeBmp(std::string_view file, RgbImage& image) {
  // A BMP file starts with a 14-byte file header beginning with "BM", and the bitmap header
  // follows at offset 14.
  if (!Fits(file, 0, 14) || file.substr(0, 2) != "BM") return false;
  DibInfo info;
  if (!ReadDibHeader(file, 14, false, info)) return false;
  // The stored pixel offset wins; a missing or impossible one means "right after the palette".
  size_t off = U32(file, 10);
  // An offset of 0, or one inside the header or palette, falls back to header_end.
  if (off < info.header_end || off >= file.size()) off = info.header_end;
  return DecodePixels(file, off, info, image, nullptr);
}

bool DecodeIco(std::string_view file, RgbImage& image) {
  // An ICO header is a reserved 0, then type 1 or 2, then the entry count; each 16-byte entry
  // follows from offset 6.
  if (!Fits(file, 0, 6) || U16(file, 0) != 0 || (U16(file, 2) != 1 && U16(file, 2) != 2))
    return false;
  const size_t count = U16(file, 4);
  if (count == 0 || !Fits(file, 6, 16 * count)) return false;
  size_t best = 0;
  uint64_t best_score = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t e = 6 + 16 * i;
    // A stored width or height of 0 means 256.
    const uint64_t w = static_cast<uint8_t>(file[e]) ? static_cast<uint8_t>(file[e]) : 256;
    const uint64_t h = static_cast<uint8_t>(file[e + 1]) ? static_cast<uint8_t>(file[e + 1]) : 256;
    // The area fills the high bits and the bit count sits in the low 16, so the largest picture
    // wins and the deeper colour breaks ties. The score is never 0, so the first entry always sets
    // best.
    const uint64_t score = (w * h) << 16 | U16(file, e + 6);
    if (score > best_score) best_score = score, best = e;
  }
  // Each entry stores the image's byte size at offset 8 and its file offset at offset 12.
  const size_t size = U32(file, best + 8), off = U32(file, best + 12);
  if (!Fits(file, off, size)) return false;
  std::string_view data = file.substr(off, size);
  // Entries stored as PNG are not decoded here and make the call fail.
  if (data.substr(0, 4) == "\x89PNG") return false;
  // The entry's data starts directly with a bitmap header, with no "BM" file header.
  return DecodeIconImage(data, image);
}

}  // namespace qh
