/*
 * Tests thumbnail making and the image code behind it: the BMP, ICO and GIF decoders, area
 * resampling, reading the Exif orientation and turning the picture to match, and choosing the
 * width from the file name suffix. Test pictures are built in memory: JPEG with TurboJPEG, GIF
 * with giflib, and BMP, icon and Exif bytes by hand. They are written to the temporary folder and
 * passed to MakeThumbnail, whose JPEG output is decoded again to check the size and the colour in
 * each quarter. Many pictures use four flat quarters, so any mirroring, turning or wrong row order
 * shows up as a wrong colour in a known place.
 */
#include "common/image/thumbnail.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include "support/temp_folder_test.h"
#include <turbojpeg.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "common/image/bmp_decoder.h"
#include "common/image/exif_orientation.h"
#include "common/image/image_orientation.h"
#include "common/image/gif_decoder.h"
#include "common/image/image_resample.h"

namespace qh {
namespace {

namespace fs = std::filesystem;

// A colour held as ints so that tests can compare it and print it in failure messages through
// operator<<.
struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// Four flat quarters: red, green on top; blue, white below. Shows any mirroring or
// turning of the picture.
Rgb Quarters(int x, int y, int w, int h) {
  if (y < h / 2) return x < w / 2 ? kRed : kGreen;
  return x < w / 2 ? kBlue : kWhite;
}

// Packs colour(x, y) into rows of three bytes per pixel, top row first, with no padding. The
// size_t products keep large pictures from overflowing int.
std::vector<uint8_t> Pixels(int w, int h, const std::function<Rgb(int, int)>& colour) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb c = colour(x, y);
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(c.r), p[1] = static_cast<uint8_t>(c.g),
      p[2] = static_cast<uint8_t>(c.b);
    }
  return px;
}

// Compresses packed pixels at quality 90 with the given subsampling; a pitch of 0 tells TurboJPEG
// that rows are tightly packed. The buffer TurboJPEG allocated is copied out and then freed.
std::string EncodeTestJpeg(const uint8_t* px, int w, int h, int pixel_format = TJPF_RGB,
                           int subsampling = TJSAMP_444) {
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(tjCompress2(tj, px, w, 0, h, pixel_format, &out, &size, subsampling, 90, 0), 0);
  std::string jpeg(reinterpret_cast<char*>(out), size);
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

// A decoded JPEG for looking at sizes and pixels.
struct Picture {
  // Width and height stay 0 when the header cannot be read, which Thumb uses to mean that no
  // thumbnail was made.
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // There is no bounds check; callers keep x and y inside width and height.
  Rgb At(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

// Decodes to packed RGB. On a header error the result keeps zero size and no pixels, and the
// handle is destroyed on both paths.
Picture DecodeTestJpeg(const std::string& jpeg) {
  Picture p;
  tjhandle tj = tjInitDecompress();
  int subsampling = 0, colorspace = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
  if (tjDecompressHeader3(tj, data, jpeg.size(), &p.width, &p.height, &subsampling, &colorspace) ==
      0) {
    p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
    EXPECT_EQ(tjDecompress2(tj, data, jpeg.size(), p.rgb.data(), p.width, 0, p.height, TJPF_RGB, 0),
              0);
  }
  tjDestroy(tj);
  return p;
}

// Copies Stride() × height bytes of the image's rows so that At can check pixels.
Picture FromImage(const RgbImage& image) {
  Picture p{image.width, image.height, {}};
  p.rgb.assign(image.pixels.get(), image.pixels.get() + image.Stride() * image.height);
  return p;
}

// JPEG at quality 50 moves flat colours a little.
::testing::AssertionResult Near(const Rgb& got, const Rgb& want, int tolerance = 24) {
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << got << " is not near " << want;
}

// Writes 16 bits little-endian, the byte order of BMP and ICO headers.
void Put16(std::string& s, int v) {
  s += static_cast<char>(v & 0xFF), s += static_cast<char>((v >> 8) & 0xFF);
}
// Writes 32 bits little-endian as two halves. A negative value comes out in two's complement, so a
// height of -2 is written as FE FF FF FF.
void Put32(std::string& s, int64_t v) {
  Put16(s, static_cast<int>(v & 0xFFFF)), Put16(s, static_cast<int>((v >> 16) & 0xFFFF));
}

// A BITMAPINFOHEADER and what follows it (palette, pixel bytes as given).
std::string DibHeader(int w, int h, int bits, int compression, const std::vector<Rgb>& palette) {
  std::string s;
  // 40 is the size of this header itself. Then come one plane, the bits per pixel and the
  // compression: 0 for none, 1 for RLE8 and 2 for RLE4, as used below.
  Put32(s, 40), Put32(s, w), Put32(s, h), Put16(s, 1), Put16(s, bits), Put32(s, compression);
  // Then an image size of 0, the two resolution fields, the number of palette entries and an
  // important-colour count of 0.
  Put32(s, 0), Put32(s, 2835), Put32(s, 2835), Put32(s, static_cast<int64_t>(palette.size())),
      Put32(s, 0);
  // Each palette entry is stored blue, green, red, then a zero byte.
  for (const Rgb& c : palette)
    s += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r), 0};
  return s;
}

// Puts the 14-byte file header in front: "BM", the total file size, four reserved zero bytes and
// the offset of the pixel data, which starts right after the DIB header and palette.
std::string BmpFile(int w, int h, int bits, int compression, const std::vector<Rgb>& palette,
                    const std::string& pixels) {
  const std::string dib = DibHeader(w, h, bits, compression, palette);
  std::string s = "BM";
  Put32(s, static_cast<int64_t>(14 + dib.size() + pixels.size())), Put32(s, 0),
      Put32(s, static_cast<int64_t>(14 + dib.size()));
  return s + dib + pixels;
}

class ThumbnailTest : public test::TempFolderTest {
 protected:
  // Writes a Quarters JPEG of the given size into the test folder and returns its path.
  std::string WriteJpeg(const std::string& name, int w, int h) {
    auto px = Pixels(w, h, [&](int x, int y) { return Quarters(x, y, w, h); });
    return Write(name, EncodeTestJpeg(px.data(), w, h));
  }
  // The thumbnail as a picture; width 0 when none was made.
  Picture Thumb(const std::string& path, int width, int height = -1) {
    // A height of -1, the default here, lets MakeThumbnail derive the height from the width, as
    // the size cases show.
    std::string out;
    if (!MakeThumbnail(out, path, width, height)) return {};
    return DecodeTestJpeg(out);
  }
  // Samples the middle of each quarter, away from the edges where scaling and JPEG blur mix
  // colours.
  void ExpectQuarters(const Picture& p) {
    const int w = p.width, h = p.height;
    EXPECT_TRUE(Near(p.At(w / 4, h / 4), kRed));
    EXPECT_TRUE(Near(p.At(3 * w / 4, h / 4), kGreen));
    EXPECT_TRUE(Near(p.At(w / 4, 3 * h / 4), kBlue));
    EXPECT_TRUE(Near(p.At(3 * w / 4, 3 * h / 4), kWhite));
  }
};

// The height is the source height times the width over the source width, cut rather than rounded:
// 1607 × 100 / 1200 = 133.9 gives 133. A source narrower than the asked width keeps its own size.
// With a height given, 1600x1200 asked for 100x50 gives exactly 100x50, while 400x300 asked for
// 100x400 comes out unscaled at 400x300.
TEST_F(ThumbnailTest, SizesFollowTheWidthWithTruncatedHeightAndNeverEnlarge) {
  struct Case {
    int source_w, source_h, width, height, want_w, want_h;
  };
  const Case cases[] = {
      {1600, 1200, 100, -1, 100, 75},
      {1600, 1200, 300, -1, 300, 225},
      {1600, 1200, 600, -1, 600, 450},
      {1200, 1607, 100, -1, 100, 133},  // 133.9 is cut, not rounded
      {80, 60, 100, -1, 80, 60},
      {80, 60, 300, -1, 80, 60},
      {80, 60, 600, -1, 80, 60},
      {80, 60, 80, -1, 80, 60},
      {1600, 1200, 100, 50, 100, 50},
      {400, 300, 100, 400, 400, 300},
  };
  for (const Case& c : cases) {
    // Every case overwrites the same p.jpg.
    const std::string path = WriteJpeg("p.jpg", c.source_w, c.source_h);
    Picture p = Thumb(path, c.width, c.height);
    EXPECT_EQ(p.width, c.want_w) << c.source_w << "x" << c.source_h << " at " << c.width;
    EXPECT_EQ(p.height, c.want_h) << c.source_w << "x" << c.source_h << " at " << c.width;
    // The quarter colours are checked only when a thumbnail was made.
    if (p.width > 0) ExpectQuarters(p);
  }
}

// A greyscale JPEG saved under an upper-case ".JPEG" name still gives a 100x75 thumbnail.
TEST_F(ThumbnailTest, GreyAndCmykJpegsAndUpperCaseExtensionsWork) {
  auto px = Pixels(400, 300, [](int x, int y) { return Quarters(x, y, 400, 300); });
  Picture grey =
      Thumb(Write("grey.JPEG", EncodeTestJpeg(px.data(), 400, 300, TJPF_RGB, TJSAMP_GRAY)), 100);
  EXPECT_EQ(grey.width, 100);
  EXPECT_EQ(grey.height, 75);
  // CMYK as Adobe stores it, inverted: full ink values give white, no cyan gives red.
  std::vector<uint8_t> cmyk(400 * 300 * 4);
  for (size_t i = 0; i < cmyk.size(); i += 4) {
    // Pixel i / 4 lies in column (i / 4) % 400, and columns below 200 form the left half.
    const bool left = (i / 4) % 400 < 200;
    // On the left, stored C is 255 and M is 0; on the right it is the other way round, and Y is 0
    // and K is 255 everywhere. Read inverted, the left half is magenta plus yellow ink, which is
    // red, and the right half is cyan plus yellow ink, which is green.
    cmyk[i] = left ? 255 : 0, cmyk[i + 1] = left ? 0 : 255, cmyk[i + 2] = 0, cmyk[i + 3] = 255;
  }
  Picture p =
      Thumb(Write("cmyk.jpg", EncodeTestJpeg(cmyk.data(), 400, 300, TJPF_CMYK, TJSAMP_444)), 100);
  ASSERT_EQ(p.width, 100);
  // Points 20 and 80 of 100 lie well inside the left and right halves, at mid height (37 of 75).
  EXPECT_TRUE(Near(p.At(20, 37), Rgb{255, 0, 0}));
  EXPECT_TRUE(Near(p.At(80, 37), Rgb{0, 255, 0}));
}

// A picture of four colours in two rows, stored in each BMP layout.
TEST(BmpDecoderTest, EveryLayoutGivesTheSamePixels) {
  const Rgb k{0, 0, 0}, y{255, 255, 0}, c{0, 255, 255}, m{255, 0, 255};
  const Rgb want[2][4] = {{kRed, kGreen, kBlue, kWhite}, {k, y, c, m}};
  // The palette holds every colour in want, so index_of finds each one, and its position is the
  // index byte for that pixel.
  const std::vector<Rgb> palette = {kRed, kGreen, kBlue, kWhite, k, y, c, m};
  auto index_of = [&](const Rgb& colour) {
    return static_cast<int>(std::find(palette.begin(), palette.end(), colour) - palette.begin());
  };
  // Rows bottom first unless top_down.
  auto rows = [&](bool top_down, const std::function<std::string(const Rgb*)>& row) {
    return top_down ? row(want[0]) + row(want[1]) : row(want[1]) + row(want[0]);
  };
  // Writes one row as blue, green, red bytes; x adds a zero fourth byte per pixel for 32-bit. Four
  // pixels of three bytes make 12, already a multiple of four, so 24-bit rows need no padding.
  auto bgr = [](const Rgb* r, bool x) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
      s += {static_cast<char>(r[i].b), static_cast<char>(r[i].g), static_cast<char>(r[i].r)};
      if (x) s += '\0';
    }
    return s;
  };
  // Writes encoded runs of length 1, one per pixel. For RLE4 the index sits in the high nibble,
  // the only one a one-pixel run uses. Each row ends with 0,0, the bottom row comes first, and 0,1
  // ends the bitmap.
  auto rle = [&](bool four) {
    std::string s;
    for (const Rgb* r : {want[1], want[0]}) {
      for (int i = 0; i < 4; ++i)
        s += {1, static_cast<char>(four ? index_of(r[i]) << 4 : index_of(r[i]))};
      s += {0, 0};
    }
    return s + std::string{0, 1};
  };
  struct Layout {
    const char* name;
    std::string file;
  };
  // The 32-bit layout has a height of -2, which marks rows stored top first.
  const Layout layouts[] = {
      {"24-bit",
       BmpFile(4, 2, 24, 0, {}, rows(false, [&](const Rgb* r) { return bgr(r, false); }))},
      {"32-bit top-down",
       BmpFile(4, -2, 32, 0, {}, rows(true, [&](const Rgb* r) { return bgr(r, true); }))},
      {"8-bit", BmpFile(4, 2, 8, 0, palette,
                        rows(false,
                             [&](const Rgb* r) {
                               std::string s;
                               for (int i = 0; i < 4; ++i) s += static_cast<char>(index_of(r[i]));
                               return s;
                             }))},
      {"4-bit", BmpFile(4, 2, 4, 0, palette,
                        rows(false,
                             [&](const Rgb* r) {
                               // Two pixels per byte, high nibble first; the two zero bytes pad
                               // the row to four bytes.
                               return std::string{
                                   static_cast<char>(index_of(r[0]) << 4 | index_of(r[1])),
                                   static_cast<char>(index_of(r[2]) << 4 | index_of(r[3])), 0, 0};
                             }))},
      {"16-bit 5-5-5", BmpFile(4, 2, 16, 0, {},
                               rows(false,
                                    [&](const Rgb* r) {
                                      // Each channel is cut to five bits and packed with red in
                                      // bits 10-14, green in bits 5-9 and blue in bits 0-4. Every
                                      // test colour is 0 or 255, so the exact match below needs
                                      // the decoder to turn 31 back into 255.
                                      std::string s;
                                      for (int i = 0; i < 4; ++i)
                                        Put16(s, (r[i].r >> 3) << 10 | (r[i].g >> 3) << 5 |
                                                     r[i].b >> 3);
                                      return s;
                                    }))},
      {"RLE8", BmpFile(4, 2, 8, 1, palette, rle(false))},
      {"RLE4", BmpFile(4, 2, 4, 2, palette, rle(true))},
  };
  for (const Layout& layout : layouts) {
    RgbImage image;
    ASSERT_TRUE(DecodeBmp(layout.file, image)) << layout.name;
    ASSERT_EQ(image.width, 4);
    ASSERT_EQ(image.height, 2);
    Picture p = FromImage(image);
    // Rows come out top first whatever their order in the file.
    for (int row = 0; row < 2; ++row)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(p.At(x, row), want[row][x]) << layout.name << " " << x << "," << row;
  }
  // One bit per pixel, rows padded to four bytes: 1,0,1,1,0,0,0,0,1 on top.
  const std::string mono = BmpFile(9, 1, 1, 0, {k, kWhite}, std::string{'\xB0', '\x80', 0, 0});
  RgbImage image;
  ASSERT_TRUE(DecodeBmp(mono, image));
  Picture p = FromImage(image);
  // Palette index 1 is white and index 0 is black.
  const int bits[9] = {1, 0, 1, 1, 0, 0, 0, 0, 1};
  for (int x = 0; x < 9; ++x) EXPECT_EQ(p.At(x, 0), bits[x] ? kWhite : k) << x;
}

// The rows are written bottom first as a 24-bit file. 300 pixels × 3 bytes = 900 bytes, a multiple
// of four, so there is no padding. The thumbnail height is 200 × 100 / 300 = 66.7, cut to 66.
TEST_F(ThumbnailTest, BmpThumbnailKeepsTheLayoutOfThePicture) {
  std::string rows;
  for (int y = 199; y >= 0; --y)  // bottom row first
    for (int x = 0; x < 300; ++x) {
      Rgb c = Quarters(x, y, 300, 200);
      rows += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r)};
    }
  Picture p = Thumb(Write("q.BMP", BmpFile(300, 200, 24, 0, {}, rows)), 100);
  ASSERT_EQ(p.width, 100);
  EXPECT_EQ(p.height, 66);
  ExpectQuarters(p);
}

// An icon entry: a 24- or 32-bit image with its transparency mask.
std::string IconImage(int size, int bits, const std::function<Rgb(int, int)>& colour,
                      const std::function<int(int, int)>& alpha_or_mask) {
  // The header height is twice the size because the colour rows are followed by the mask rows.
  std::string s = DibHeader(size, size * 2, bits, 0, {});
  for (int y = size - 1; y >= 0; --y)
    for (int x = 0; x < size; ++x) {
      Rgb c = colour(x, y);
      s += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r)};
      // 32-bit pixels carry their alpha as the fourth byte, and the mask below then stays all
      // zero.
      if (bits == 32) s += static_cast<char>(alpha_or_mask(x, y));
    }
  // Mask rows hold one bit per pixel and are padded to four bytes: (size + 31) / 32 × 4 is 4 bytes
  // for any size up to 32.
  const int stride = (size + 31) / 32 * 4;
  for (int y = size - 1; y >= 0; --y) {
    std::string row(static_cast<size_t>(stride), '\0');
    // A set mask bit marks the pixel transparent, and bit 7 of each byte is the leftmost of its
    // eight pixels.
    for (int x = 0; x < size; ++x)
      if (bits != 32 && alpha_or_mask(x, y))
        row[x / 8] = static_cast<char>(row[x / 8] | 0x80 >> (x % 8));
    s += row;
  }
  return s;
}

// Writes the icon directory: reserved 0, type 1 and the image count, then one 16-byte entry per
// image. Each entry holds width, height, a zero colour count and a reserved byte, one plane, 32
// bits, the data size and the data offset; the images follow in the same order.
std::string IconFile(const std::vector<std::pair<int, std::string>>& images) {
  std::string s;
  Put16(s, 0), Put16(s, 1), Put16(s, static_cast<int>(images.size()));
  // Image data starts after the 6-byte header and all the entries.
  size_t offset = 6 + 16 * images.size();
  for (const auto& [size, data] : images) {
    s += {static_cast<char>(size), static_cast<char>(size), 0, 0};
    Put16(s, 1), Put16(s, 32), Put32(s, static_cast<int64_t>(data.size())),
        Put32(s, static_cast<int64_t>(offset));
    offset += data.size();
  }
  for (const auto& image : images) s += image.second;
  return s;
}

// The 8x8 image is chosen over the 2x2 one. Its masked pixel (0,0) comes out white, and the rest
// is blue.
TEST(IcoDecoderTest, TakesTheLargestImageAndPutsTransparencyOnWhite) {
  auto blue = [](int, int) { return kBlue; };
  const std::string icon = IconFile({
      {2, IconImage(
              2, 24, [](int, int) { return kRed; }, [](int, int) { return 0; })},
      {8, IconImage(8, 24, blue, [](int x, int y) { return x == 0 && y == 0; })},
  });
  RgbImage image;
  ASSERT_TRUE(DecodeIco(icon, image));
  ASSERT_EQ(image.width, 8);
  Picture p = FromImage(image);
  EXPECT_EQ(p.At(0, 0), kWhite);
  EXPECT_EQ(p.At(1, 0), kBlue);
  EXPECT_EQ(p.At(7, 7), kBlue);

  // With 32-bit alpha, column 0 at alpha 0 comes out white.
  const std::string alpha =
      IconFile({{4, IconImage(4, 32, blue, [](int x, int) { return x == 0 ? 0 : 255; })}});
  ASSERT_TRUE(DecodeIco(alpha, image));
  p = FromImage(image);
  EXPECT_EQ(p.At(0, 2), kWhite);
  EXPECT_EQ(p.At(1, 2), kBlue);

  // An entry holding PNG data (the standard PNG signature followed by zeros) is refused.
  const std::string png =
      IconFile({{16, std::string("\x89PNG\r\n\x1a\n") + std::string(64, '\0')}});
  EXPECT_FALSE(DecodeIco(png, image));
}

// Writes a GIF of the given frames; each frame is (left, top, w, h, interlaced,
// transparent index or -1, colour index per pixel).
struct GifFrame {
  // Position and size of the frame on the screen.
  int left, top, width, height;
  bool interlaced;
  int transparent;
  std::function<int(int, int)> index;
};

// Writes the file through giflib with a fixed four-colour map: 0 red, 1 green, 2 blue, 3 black.
// background is an index into that map. Returns the bytes of the finished file.
std::string GifFile(const fs::path& path, int screen_w, int screen_h, int background,
                    const std::vector<GifFrame>& frames) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  EXPECT_NE(gif, nullptr);
  const GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  // Asks for GIF89 so that the graphics control extension can be written.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, screen_w, screen_h, 2, background, map);
  for (const GifFrame& f : frames) {
    if (f.transparent >= 0) {
      // Graphics control block: a flags byte of 1 turns on the transparent colour, the delay is 0,
      // and the last byte is the transparent index.
      const GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(f.transparent)};
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    }
    // nullptr means no local colour map, so the frame uses the screen's map.
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, nullptr);
    std::vector<int> order;
    // Interlaced frames store rows in four passes: every eighth row from 0, every eighth from 4,
    // every fourth from 2, then every second from 1. For 16 rows that is 0, 8, 4, 12, 2, 6, 10,
    // 14, then the odd rows.
    if (f.interlaced) {
      for (int pass = 0, start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2}; pass < 4; ++pass)
        for (int y = start[pass]; y < f.height; y += step[pass]) order.push_back(y);
    } else {
      for (int y = 0; y < f.height; ++y) order.push_back(y);
    }
    for (int y : order) {
      std::vector<GifPixelType> line(static_cast<size_t>(f.width));
      for (int x = 0; x < f.width; ++x) line[x] = static_cast<GifPixelType>(f.index(x, y));
      EGifPutLine(gif, line.data(), f.width);
    }
  }
  // Closing the file writes it out in full before it is read back.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ThumbnailTest, GifGivesItsFirstFrameOnItsScreenWithTransparencyAsBackground) {
  // Screen 40x30 in green (colour 1). Frame one: red 20x20 at (10,5) whose top-left
  // quarter is transparent (colour 3, black). Frame two: all blue.
  const GifFrame first{
      10, 5, 20, 20, false, 3, [](int x, int y) { return x < 10 && y < 10 ? 3 : 0; }};
  const GifFrame second{0, 0, 40, 30, false, -1, [](int, int) { return 2; }};
  GifFile(dir_ / "anim.gif", 40, 30, 1, {first, second});
  Picture p = Thumb((dir_ / "anim.gif").string(), 100);
  // The thumbnail is not enlarged to 100, so the 40x30 screen size stays.
  ASSERT_EQ(p.width, 40);
  ASSERT_EQ(p.height, 30);
  // Point (24,19) is frame pixel (14,14), outside the transparent quarter.
  EXPECT_TRUE(Near(p.At(24, 19), kRed));
  EXPECT_TRUE(Near(p.At(3, 3), kGreen));    // outside the frame
  EXPECT_TRUE(Near(p.At(15, 10), kGreen));  // transparent, not black
  EXPECT_TRUE(Near(p.At(35, 27), kGreen));
}

// Rows 0-7 are red and rows 8-15 blue, written in interlace order; the decoder must put them back
// in screen order.
TEST_F(ThumbnailTest, InterlacedGifRowsComeBackInOrder) {
  const GifFrame frame{0, 0, 3, 16, true, -1, [](int, int y) { return y < 8 ? 0 : 2; }};
  RgbImage image;
  ASSERT_TRUE(DecodeGifFirstFrame(GifFile(dir_ / "i.gif", 3, 16, 1, {frame}), image));
  Picture p = FromImage(image);
  for (int y = 0; y < 16; ++y) EXPECT_EQ(p.At(1, y), y < 8 ? kRed : kBlue) << y;
}

// ResampleArea weights each source pixel by the area it covers. Mapping 0, 90, 180 onto two
// pixels, the first target covers all of 0 and half of 90, giving (0 + 45) / 1.5 = 30; the second
// covers half of 90 and all of 180, giving (45 + 180) / 1.5 = 150. The same holds down a column. A
// flat picture stays flat at any ratio, and a target width of 0 is refused.
TEST(ResampleTest, AreaWeightsAreExact) {
  auto grey = [](std::vector<int> values, int w, int h) {
    RgbImage image;
    image.Allocate(w, h);
    // memset gives each pixel the same value in R, G and B.
    for (size_t i = 0; i < values.size(); ++i)
      std::memset(image.pixels.get() + i * 3, values[i], 3);
    return image;
  };
  RgbImage out;
  // Three pixels onto two: each target pixel covers one and a half source pixels.
  ASSERT_TRUE(ResampleArea(grey({0, 90, 180}, 3, 1), 2, 1, out));
  EXPECT_EQ(out.pixels[0], 30);
  EXPECT_EQ(out.pixels[3], 150);
  ASSERT_TRUE(ResampleArea(grey({0, 90, 180}, 1, 3), 1, 2, out));
  EXPECT_EQ(out.pixels[0], 30);
  EXPECT_EQ(out.pixels[3], 150);
  ASSERT_TRUE(ResampleArea(grey(std::vector<int>(35, 77), 7, 5), 3, 2, out));
  for (int i = 0; i < 3 * 2 * 3; ++i) EXPECT_EQ(out.pixels[i], 77) << i;
  EXPECT_FALSE(ResampleArea(grey({1}, 1, 1), 0, 1, out));
}

// Each failure returns false and leaves the target string as it was: a missing file, an extension
// with no loader, junk bytes, a folder, or a width or height of zero or less. A success appends
// the JPEG after whatever the target already held.
TEST_F(ThumbnailTest, FailuresLeaveTheTargetAlone) {
  const std::string jpeg = WriteJpeg("ok.jpg", 64, 48);
  fs::copy_file(jpeg, dir_ / "ok.png");
  struct Case {
    std::string path;
    int width, height;
  };
  const Case cases[] = {
      {(dir_ / "missing.jpg").string(), 100, -1},
      {(dir_ / "ok.png").string(), 100, -1},  // no loader for that extension
      {Write("notes.txt", "text"), 100, -1},
      {Write("junk.jpg", std::string(5000, 'j')), 100, -1},
      {Write("junk.gif", "GIF89a" + std::string(100, '\xff')), 100, -1},
      {Write("junk.bmp", "BM" + std::string(100, '\x01')), 100, -1},
      {Write("junk.ico", std::string(100, '\0')), 100, -1},
      {dir_.string() + "/", 100, -1},
      {jpeg, 0, -1},
      {jpeg, -5, -1},
      {jpeg, 100, 0},
  };
  for (const Case& c : cases) {
    std::string target = "kept";
    EXPECT_FALSE(MakeThumbnail(target, c.path, c.width, c.height)) << c.path << " " << c.width;
    EXPECT_EQ(target, "kept");
  }
  std::string target = "kept";
  ASSERT_TRUE(MakeThumbnail(target, jpeg, 100));
  EXPECT_EQ(target.substr(0, 6), "kept\xff\xd8");  // appended after what was there
}

TEST_F(ThumbnailTest, HostileSizesAreRefusedWithoutWork) {
  // Headers that claim huge pictures over a few bytes of data.
  std::string jpeg;
  {
    std::ifstream in(WriteJpeg("small.jpg", 16, 16), std::ios::binary);
    jpeg.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Finds the baseline frame header. Its bytes 5-8 hold the height and width, here both set to
  // 65278.
  const size_t sof = jpeg.find("\xff\xc0");
  ASSERT_NE(sof, std::string::npos);
  jpeg[sof + 5] = jpeg[sof + 6] = jpeg[sof + 7] = jpeg[sof + 8] = '\xfe';  // 65278 x 65278
  // A 60000x60000 24-bit BMP header with only 16 bytes of pixels.
  std::string bmp = BmpFile(60000, 60000, 24, 0, {}, std::string(16, '\0'));
  std::string gif =
      GifFile(dir_ / "big.gif", 1, 1, 0, {{0, 0, 1, 1, false, -1, [](int, int) { return 0; }}});
  gif[6] = gif[7] = gif[8] = gif[9] = '\xff';  // screen 65535 x 65535
  const auto start = std::chrono::steady_clock::now();
  for (const auto& [name, bytes] :
       {std::pair{"big.jpg", jpeg}, {"big.bmp", bmp}, {"big2.gif", gif}}) {
    std::string target;
    EXPECT_FALSE(MakeThumbnail(target, Write(name, bytes), 100)) << name;
  }
  // The three refusals together must take under two seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// Each sample must first give a thumbnail when whole. Then every cut of it must either succeed or
// leave the target empty. Finally, 200 rounds of four random byte changes only have to return.
TEST_F(ThumbnailTest, CutAndDamagedFilesNeverCrash) {
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::vector<std::pair<std::string, std::string>> samples = {
      {".jpg", read(WriteJpeg("s.jpg", 40, 30))},
      {".gif", GifFile(dir_ / "s.gif", 20, 20, 1,
                       {{2, 2, 10, 10, true, 3, [](int x, int) { return x % 4; }}})},
      {".bmp", BmpFile(4, 2, 8, 1, {kRed, kBlue}, std::string{2, 1, 0, 0, 4, 0, 0, 1})},
      {".ico",
       IconFile({{4, IconImage(
                         4, 24, [](int, int) { return kRed; }, [](int x, int) { return x; })}})},
  };
  // The fixed seed makes the damage the same on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (const auto& [ext, bytes] : samples) {
    std::string target;
    ASSERT_TRUE(MakeThumbnail(target, Write("whole" + ext, bytes), 100)) << ext;
    // The step grows with the cut (1, 2, ... 8, 10, 12, ... 19, ...), so long files need fewer
    // cuts.
    for (size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 8) {
      target.clear();
      if (!MakeThumbnail(target, Write("cut" + ext, bytes.substr(0, cut)), 100)) {
        EXPECT_EQ(target, "");
      }
    }
    for (int round = 0; round < 200; ++round) {
      std::string damaged = bytes;
      // Four random positions get random bytes. Only the return matters; the result is not
      // checked.
      for (int i = 0; i < 4; ++i) damaged[random() % damaged.size()] = static_cast<char>(random());
      target.clear();
      MakeThumbnail(target, Write("damaged" + ext, damaged), 100);
    }
  }
  // A JPEG cut inside its picture data would come out partly grey: refused.
  const std::string& photo = read(WriteJpeg("photo.jpg", 400, 300));
  std::string target;
  EXPECT_FALSE(MakeThumbnail(target, Write("half.jpg", photo.substr(0, photo.size() / 2)), 100));
}

// An Exif block (APP1) holding one image directory, in either byte order,
// with the given entries; put right after the JPEG's start marker.
struct ExifEntry {
  // In TIFF terms type 3 is SHORT and type 4 is LONG. value fills the first two bytes of the
  // four-byte value field.
  int tag, type;
  int64_t count;
  int value;
};

// Writes big-endian, the byte order of JPEG segment lengths and of "MM" TIFF data.
std::string Big16(int v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
std::string Big32(int64_t v) {
  return Big16(static_cast<int>((v >> 16) & 0xFFFF)) + Big16(static_cast<int>(v & 0xFFFF));
}

// directory is the offset of the first image directory from the start of the TIFF header. 8 puts
// it right after the header; some tests pass larger values to point past the end.
std::string ExifBlock(bool little_endian, const std::vector<ExifEntry>& entries,
                      int64_t directory = 8) {
  auto u16 = [&](int v) {
    std::string s;
    if (little_endian) Put16(s, v); else s = Big16(v);
    return s;
  };
  auto u32 = [&](int64_t v) {
    std::string s;
    if (little_endian) Put32(s, v); else s = Big32(v);
    return s;
  };
  std::string tiff = little_endian ? "II" : "MM";
  // TIFF header: the byte-order mark, 42, the directory offset, then the directory's entry count.
  tiff += u16(42) + u32(directory) + u16(static_cast<int>(entries.size()));
  // Each entry is the tag, type and count, then the four-byte value field with the value in its
  // first two bytes.
  for (const ExifEntry& e : entries)
    tiff += u16(e.tag) + u16(e.type) + u32(e.count) + u16(e.value) + u16(0);
  // An offset of 0 means there is no next directory.
  tiff += u32(0);
  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  // The APP1 marker, then a length that counts its own two bytes plus the payload.
  return "\xFF\xE1" + Big16(static_cast<int>(payload.size() + 2)) + payload;
}

std::string WithExif(const std::string& jpeg, const std::string& block) {
  // Inserts the block right after the two-byte start-of-image marker.
  return jpeg.substr(0, 2) + block + jpeg.substr(2);
}

TEST(ExifOrientationTest, ReadsTheTagAndFallsBackToUprightOnAnythingOdd) {
  auto px = Pixels(16, 16, [](int x, int y) { return Quarters(x, y, 16, 16); });
  const std::string jpeg = EncodeTestJpeg(px.data(), 16, 16);
  // 0x0100 is the TIFF image-width tag and 0x0112 the orientation tag; orientation 6 is a quarter
  // turn clockwise, as in the phone test below.
  const ExifEntry width{0x0100, 4, 1, 16}, turned{0x0112, 3, 1, 6};
  const std::string good = ExifBlock(false, {width, turned});
  struct Case {
    const char* what;
    std::string file;
    int want;
  };
  // Only a SHORT value from 1 to 8 is accepted. A wrong value, wrong type, bad offset or bad
  // length gives 1, upright.
  const Case cases[] = {
      {"big-endian, second entry", WithExif(jpeg, good), 6},
      {"little-endian", WithExif(jpeg, ExifBlock(true, {{0x0112, 3, 1, 3}})), 3},
      {"every value in range", WithExif(jpeg, ExifBlock(true, {{0x0112, 3, 1, 8}})), 8},
      {"no Exif block", jpeg, 1},
      {"not a JPEG", "GIF89a" + good, 1},
      {"value out of range", WithExif(jpeg, ExifBlock(false, {{0x0112, 3, 1, 9}})), 1},
      {"value zero", WithExif(jpeg, ExifBlock(false, {{0x0112, 3, 1, 0}})), 1},
      {"wrong type", WithExif(jpeg, ExifBlock(false, {{0x0112, 4, 1, 6}})), 1},
      {"directory past the end", WithExif(jpeg, ExifBlock(false, {turned}, 4000)), 1},
      {"directory offset near 2^32", WithExif(jpeg, ExifBlock(false, {turned}, 0xFFFFFFFE)), 1},
      {"bad byte order", WithExif(jpeg, "\xFF\xE1" + Big16(22) + std::string("Exif\0\0XX", 8) +
                                            std::string(12, '\0')),
       1},
      // An entry count far beyond the block must not read past it.
      {"entry count too large",
       [&] {
         std::string block = ExifBlock(false, {width});
         // Index 4 skips the marker and length, 6 more skip "Exif\0\0" and 8 more the TIFF header,
         // which lands on the high byte of the entry count.
         block[4 + 6 + 8] = '\x7F';  // high byte of the big-endian count
         return WithExif(jpeg, block);
       }(),
       1},
      {"segment length past the file", jpeg.substr(0, 2) + good.substr(0, 20), 1},
      {"block cut short", jpeg.substr(0, 2) + "\xFF\xE1" + Big16(200) + good.substr(4), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadExifOrientation(c.file), c.want) << c.what;
}

// A 3 x 2 picture of letters, and where each orientation puts them.
TEST(ImageOrientationTest, EveryOrientationStandsThePictureUpright) {
  // The letters A-F fill the 3x2 picture row by row, and orientations 5 to 8 swap width and
  // height. For example, orientation 6 turns the picture clockwise: the bottom row DEF becomes the
  // left column read downwards, giving rows DA, EB and FC.
  struct Case {
    int orientation;
    int width, height;
    const char* rows;
  };
  const Case cases[] = {
      {1, 3, 2, "ABCDEF"}, {2, 3, 2, "CBAFED"}, {3, 3, 2, "FEDCBA"}, {4, 3, 2, "DEFABC"},
      {5, 2, 3, "ADBECF"}, {6, 2, 3, "DAEBFC"}, {7, 2, 3, "FCEBDA"}, {8, 2, 3, "CFBEAD"},
  };
  for (const Case& c : cases) {
    RgbImage picture;
    ASSERT_TRUE(picture.Allocate(3, 2));
    // All three bytes of a pixel hold its letter, so the first byte names it.
    for (int i = 0; i < 6; ++i) std::memset(picture.pixels.get() + i * 3, 'A' + i, 3);
    ApplyOrientation(picture, c.orientation);
    ASSERT_EQ(picture.width, c.width) << c.orientation;
    ASSERT_EQ(picture.height, c.height) << c.orientation;
    std::string got;
    for (int i = 0; i < 6; ++i) got += static_cast<char>(picture.pixels[static_cast<size_t>(i) * 3]);
    EXPECT_EQ(got, c.rows) << "orientation " << c.orientation;
  }
}

// A phone photo held upright: stored 160 x 120 landscape, tagged to be turned
// a quarter clockwise, so its thumbnail is portrait.
TEST_F(ThumbnailTest, JpegThumbnailStandsUprightAsItsExifSays) {
  auto px = Pixels(160, 120, [](int x, int y) { return Quarters(x, y, 160, 120); });
  const std::string stored = EncodeTestJpeg(px.data(), 160, 120);
  const std::string path =
      Write("phone.jpg", WithExif(stored, ExifBlock(false, {{0x0112, 3, 1, 6}})));
  for (int width : {60, 100, 200}) {
    Picture p = Thumb(path, width);
    // The width is held to the upright width of 120, and the height follows from it: 60 gives 80,
    // 100 gives 133 (133.3 cut), and 200 gives 120 by 160.
    const int want_w = std::min(width, 120);
    ASSERT_EQ(p.width, want_w);
    ASSERT_EQ(p.height, want_w == 120 ? 160 : want_w * 160 / 120);
    // Turned clockwise, the stored bottom-left quarter comes to the top left.
    const int w = p.width, h = p.height;
    EXPECT_TRUE(Near(p.At(w / 4, h / 4), kBlue)) << width;
    EXPECT_TRUE(Near(p.At(3 * w / 4, h / 4), kRed)) << width;
    EXPECT_TRUE(Near(p.At(w / 4, 3 * h / 4), kWhite)) << width;
    EXPECT_TRUE(Near(p.At(3 * w / 4, 3 * h / 4), kGreen)) << width;
  }
}

// Names ending in ".xix.jpg", ".x32.jpg" or ".x64.jpg" ask for 100, 300 or 600 pixels. With
// lower_case true the name's case is ignored; with it false only the lower-case suffix matches.
// The leading dot is part of the suffix, so "xix.jpg" gives 0 while ".xix.jpg" counts, and any
// other ending gives 0.
TEST(ThumbnailWidthTest, SuffixDecidesTheWidth) {
  struct Case {
    const char* name;
    bool lower_case;
    int width;
  };
  const Case cases[] = {
      {"beach.jpg.xix.jpg", true, 100},
      {"beach.jpg.x32.jpg", true, 300},
      {"beach.jpg.x64.jpg", true, 600},
      {"BEACH.JPG.XIX.JPG", true, 100},
      {"BEACH.JPG.XIX.JPG", false, 0},
      {"beach.jpg.xix.jpg", false, 100},
      {"beach.jpg.X64.jpg", false, 0},
      {".xix.jpg", false, 100},
      {"xix.jpg", true, 0},
      {"notes.txt", true, 0},
      {"beach.jpg.xix.jpeg", true, 0},
      {"", true, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ThumbnailWidthFor(c.name, c.lower_case), c.width) << c.name;
}

}  // namespace
}  // namespace qh
