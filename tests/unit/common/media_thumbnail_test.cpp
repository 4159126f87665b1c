// Thumbnails of phone pictures (HEIC, AVIF, WebP) and of videos, made from
// files that the Debian tools write at test time.
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/image/heif_decoder.h"
#include "common/image/jpeg_codec.h"
#include "common/image/thumbnail.h"
#include "common/image/video_frame.h"
#include "common/image/webp_decoder.h"
#include "support/temp_folder_test.h"

namespace qh {
namespace {

struct Rgb {
  int r = 0, g = 0, b = 0;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// Lossy codecs move colours a little; a turned or mirrored picture moves them all the way.
bool Near(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) < 60 && std::abs(a.g - b.g) < 60 && std::abs(a.b - b.b) < 60;
}

// The colours in the middle of the four quarters: top left, top right,
// bottom left, bottom right.
struct Quarters {
  Rgb top_left, top_right, bottom_left, bottom_right;
};

Rgb At(const RgbImage& image, int x, int y) {
  const uint8_t* p = image.Row(y) + static_cast<size_t>(x) * 3;
  return {p[0], p[1], p[2]};
}

Quarters QuartersOf(const RgbImage& image) {
  const int left = image.width / 4, right = image.width * 3 / 4;
  const int top = image.height / 4, bottom = image.height * 3 / 4;
  return {At(image, left, top), At(image, right, top), At(image, left, bottom), At(image, right, bottom)};
}

void ExpectQuarters(const RgbImage& image, const Quarters& want, const std::string& what) {
  const Quarters got = QuartersOf(image);
  EXPECT_TRUE(Near(got.top_left, want.top_left)) << what << " top left " << got.top_left;
  EXPECT_TRUE(Near(got.top_right, want.top_right)) << what << " top right " << got.top_right;
  EXPECT_TRUE(Near(got.bottom_left, want.bottom_left)) << what << " bottom left " << got.bottom_left;
  EXPECT_TRUE(Near(got.bottom_right, want.bottom_right)) << what << " bottom right " << got.bottom_right;
}

// As stored: red, green on top; blue, white below; 64 x 48.
const Quarters kStored{kRed, kGreen, kBlue, kWhite};
// Turned a quarter clockwise to stand upright (orientation 6): 48 x 64.
const Quarters kTurnedClockwise{kBlue, kRed, kWhite, kGreen};
// Turned a quarter anticlockwise (orientation 8).
const Quarters kTurnedAnticlockwise{kGreen, kWhite, kRed, kBlue};
constexpr int kWide = 64, kHigh = 48;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A binary PPM of the stored quarters, which the tools read through ImageMagick.
std::string QuartersPpm() {
  std::string ppm = "P6\n" + std::to_string(kWide) + " " + std::to_string(kHigh) + "\n255\n";
  for (int y = 0; y < kHigh; ++y)
    for (int x = 0; x < kWide; ++x) {
      const Rgb& c = y < kHigh / 2 ? (x < kWide / 2 ? kRed : kGreen) : (x < kWide / 2 ? kBlue : kWhite);
      ppm += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
    }
  return ppm;
}

// A TIFF block (big-endian) with one entry: the orientation.
std::string ExifOrientation(int orientation) {
  const char tiff[] = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
                       0,   static_cast<char>(orientation), 0, 0, 0, 0, 0, 0};
  return std::string(tiff, sizeof tiff);
}

class MediaThumbnailTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    Write("q.ppm", QuartersPpm());
    // PNG24: a flat-coloured PNG may be written as a palette, which the AVIF encoder cannot take.
    Run("convert " + Path("q.ppm") + " PNG24:" + Path("q.png"));
  }

  void Run(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0)
        << command << " (scripts/install-deps.sh test installs the tools)";
  }

  // 10 seconds: 0.8 s of black, then the quarters; the thumbnail's frame,
  // about one second in, is a quarters one.
  std::string Video(const std::string& name, const std::string& codec) {
    Run("ffmpeg -nostdin -y -f lavfi -i color=black:s=64x48:r=25:d=0.8 -loop 1 -framerate 25 -t 9.2 -i " +
        Path("q.png") + " -filter_complex '[0][1]concat=n=2:v=1:a=0,format=yuv420p' -c:v " + codec + " " +
        Path(name));
    return Path(name);
  }

  // The HEIC as a phone writes it: stored as the camera saw it, with the turn
  // in the container (irot), and an Exif block that only repeats an
  // orientation for other programs (here a wrong one, to show it is not used).
  std::string TurnedHeic() {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_image* image = nullptr;
    heif_image_create(kWide, kHigh, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, kWide, kHigh, 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const std::string ppm = QuartersPpm();
    const std::string pixels = ppm.substr(ppm.size() - size_t{kWide} * kHigh * 3);
    for (int y = 0; y < kHigh; ++y) std::memcpy(plane + y * stride, pixels.data() + y * kWide * 3, kWide * 3);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = heif_orientation_rotate_90_cw;
    heif_image_handle* handle = nullptr;
    heif_context_encode_image(context, image, encoder, options, &handle);
    const std::string exif = std::string(4, '\0') + ExifOrientation(3);  // offset to the TIFF header, then it
    heif_context_add_exif_metadata(context, handle, exif.data(), static_cast<int>(exif.size()));
    const std::string path = Path("turned.heic");
    const heif_error written = heif_context_write_to_file(context, path.c_str());
    heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    EXPECT_EQ(written.code, heif_error_Ok) << written.message;
    return path;
  }

  // The thumbnail, decoded again.
  RgbImage Thumbnail(const std::string& source, int width) {
    std::string jpeg;
    RgbImage image;
    EXPECT_TRUE(MakeMediaThumbnail(jpeg, source, width)) << source;
    // At full size: the decoder scales down to the least size asked for.
    EXPECT_TRUE(DecodeJpegAtLeast(jpeg, 1 << 20, 1 << 20, image)) << source;
    return image;
  }
};

TEST_F(MediaThumbnailTest, PhonePicturesAndVideosGiveUprightThumbnails) {
  Run("heif-enc -q 90 " + Path("q.png") + " -o " + Path("q.heic"));
  Run("heif-enc -A -q 90 " + Path("q.png") + " -o " + Path("q.avif"));
  Run("cwebp -quiet -q 90 " + Path("q.png") + " -o " + Path("plain.webp"));
  Write("exif.bin", ExifOrientation(6));
  Run("webpmux -set exif " + Path("exif.bin") + " " + Path("plain.webp") + " -o " + Path("turned.webp"));
  const std::string mp4 = Video("q.mp4", "libx264");
  // ffmpeg writes "rotate=90" as a display matrix that turns the picture a
  // quarter anticlockwise; ffmpeg's own player and browsers show it so.
  Run("ffmpeg -nostdin -y -i " + mp4 + " -c copy -metadata:s:v:0 rotate=90 " + Path("turned.mov"));
  const struct {
    std::string source;
    int width, height;
    Quarters colours;
  } cases[] = {
      {Path("q.heic"), kWide, kHigh, kStored},
      {TurnedHeic(), kHigh, kWide, kTurnedClockwise},
      {Path("q.avif"), kWide, kHigh, kStored},
      {Path("plain.webp"), kWide, kHigh, kStored},
      {Path("turned.webp"), kHigh, kWide, kTurnedClockwise},
      {mp4, kWide, kHigh, kStored},
      {Video("q.webm", "libvpx-vp9"), kWide, kHigh, kStored},
      {Path("turned.mov"), kHigh, kWide, kTurnedAnticlockwise},
  };
  for (const auto& c : cases) {
    // Smaller than every size: the picture's own size, upright.
    const RgbImage whole = Thumbnail(c.source, 100);
    EXPECT_EQ(whole.width, c.width) << c.source;
    EXPECT_EQ(whole.height, c.height) << c.source;
    ExpectQuarters(whole, c.colours, c.source);
    // Scaled by the upright width.
    const RgbImage half = Thumbnail(c.source, c.width / 2);
    EXPECT_EQ(half.width, c.width / 2) << c.source;
    EXPECT_EQ(half.height, c.height / 2) << c.source;
  }
}

TEST_F(MediaThumbnailTest, VideosAreDecodedWithinTheirBoundsAndOnlyWhereAsked) {
  const std::string mp4 = Video("q.mp4", "libx264");
  RgbImage frame;
  EXPECT_TRUE(DecodeVideoFrame(mp4, frame, {.max_pixels = kWide * kHigh}));
  EXPECT_FALSE(DecodeVideoFrame(mp4, frame, {.max_pixels = kWide * kHigh - 1})) << "a frame over the limit";
  EXPECT_FALSE(DecodeVideoFrame(mp4, frame, {.time = std::chrono::milliseconds(0)})) << "no time left";
  // The notes plug-in makes thumbnails on the thread that answers; it gets pictures only.
  std::string jpeg;
  EXPECT_FALSE(MakeThumbnail(jpeg, mp4, 100));
  EXPECT_TRUE(jpeg.empty());
}

TEST_F(MediaThumbnailTest, DamagedFilesGiveNoThumbnail) {
  Run("heif-enc -q 90 " + Path("q.png") + " -o " + Path("q.heic"));
  Run("cwebp -quiet " + Path("q.png") + " -o " + Path("q.webp"));
  const std::string mp4 = ReadAll(Video("q.mp4", "libx264"));
  const std::string heic = ReadAll(Path("q.heic"));
  const std::string webp = ReadAll(Path("q.webp"));
  std::vector<std::string> sources = {
      Write("cut.mp4", mp4.substr(0, mp4.size() / 3)),
      Write("head.mp4", mp4.substr(0, 200)),
      Write("text.mov", "not a video at all"),
      Write("picture.webm", webp),  // a known container is checked, not assumed
      Write("empty.m4v", ""),
      Write("cut.heic", heic.substr(0, heic.size() / 2)),
      Write("text.heif", "ftypheic and nothing else"),
      Write("cut.webp", webp.substr(0, webp.size() - 10)),
      Write("heic.webp", heic),
      Write("text.avif", std::string(300, 'x')),
  };
  sources.push_back(Path("pipe.mp4"));
  ASSERT_EQ(::mkfifo(sources.back().c_str(), 0600), 0);  // must not hang the worker
  for (const std::string& source : sources) {
    std::string jpeg;
    EXPECT_FALSE(MakeMediaThumbnail(jpeg, source, 100)) << source;
    EXPECT_TRUE(jpeg.empty()) << source;
  }
}

TEST(MediaNamesTest, VideosAndPicturesBrowsersCannotShowAreKnownByExtension) {
  for (const char* video : {"a.mp4", "B.MOV", "c.m4v", "d.WebM"}) EXPECT_TRUE(IsVideoName(video)) << video;
  for (const char* other : {"a.mp3", "b.avi", "c.mp4.xix.jpg", "mp4", "e.mpeg"})
    EXPECT_FALSE(IsVideoName(other)) << other;
  for (const char* hidden : {"a.heic", "B.HEIF"}) EXPECT_FALSE(BrowsersShow(hidden)) << hidden;
  for (const char* shown : {"a.webp", "b.avif", "c.jpg"}) EXPECT_TRUE(BrowsersShow(shown)) << shown;
}

}  // namespace
}  // namespace qh
