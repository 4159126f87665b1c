// Phone pictures and videos in an album, seen from outside: the album page
// lists a video with its frame under a play mark and a HEIC picture with a
// JPEG to look at, their small thumbnails are made ahead, the larger ones on
// request, the video plays in the player pop-up from byte ranges, and the
// cells of the older formats stay as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "common/image/jpeg_codec.h"
#include "server_harness.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;

bool Starts(const std::string& answer, const std::string& status) {
  return answer.rfind("HTTP/1.0 " + status + " ", 0) == 0;
}

struct Size {
  int width = 0, height = 0;
};

Size JpegSize(const std::string& answer) {
  Size size;
  ReadJpegSize(ServerHarness::Body(answer), size.width, size.height);
  return size;
}

class AlbumMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path photos = server.dir() / "content/photos";
    fs::create_directories(photos);
    // A 10-second clip and a phone picture, 320 x 240 each.
    Run("ffmpeg -nostdin -y -f lavfi -i testsrc=size=320x240:rate=25:duration=10 -pix_fmt yuv420p -c:v libx264 " +
        (photos / "clip.mp4").string());
    Run("convert -size 320x240 gradient:red-blue PNG24:" + (photos / "phone.png").string());
    Run("heif-enc -q 80 " + (photos / "phone.png").string() + " -o " + (photos / "phone.heic").string());
    fs::remove(photos / "phone.png");
    server.WriteFile("settings/virtual.db.txt", "{virtual=photos}{directory=" + photos.string() +
                                                    "}{type=album}{default=allow}\r\n");
  }

  static void Run(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0)
        << command << " (scripts/install-deps.sh test installs the tools)";
  }

  // The ahead lane works on its own time; waits until the file is there.
  bool Appears(const std::string& relative) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(server.dir() / relative)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  ServerHarness server;
};

TEST_F(AlbumMediaTest, VideosAndHeicPicturesAreListedThumbnailedAndPlayed) {
  server.Start();
  const std::string page = server.Get("/photos/plist.0-10");
  // The folder's address ends in its slash, and the cells add their own.
  ASSERT_TRUE(Starts(page, "200")) << page.substr(0, 200);
  // The video: its frame under the play mark, opening the player pop-up.
  EXPECT_NE(page.find("<A HREF=\"javascript:openpage640('/photos//clip.mp4?edit=play')\"><SPAN class=\"qh-video\">"
                      "<IMAGE SRC=\"/photos//clip.mp4.xix.jpg\" border=\"0\"alt=\""),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<SPAN class=\"qh-play\">&#9654;</SPAN>"), std::string::npos);
  // The HEIC picture: browsers cannot show it, so its full size is the JPEG
  // at the "Normal" size, and the file itself is a download.
  EXPECT_NE(page.find("<A HREF=\"/photos//phone.heic.x64.jpg\" target=\"_blank\"><IMAGE SRC=\"/photos//phone.heic.xix.jpg\""),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<A HREF=\"/photos//phone.heic\" download>"), std::string::npos);

  // Made ahead after the page, stored beside the files.
  EXPECT_TRUE(Appears("content/photos/clip.mp4.xix.jpg"));
  EXPECT_TRUE(Appears("content/photos/phone.heic.xix.jpg"));
  for (const char* name : {"clip.mp4", "phone.heic"}) {
    const Size small = JpegSize(server.Get(std::string("/photos/") + name + ".xix.jpg"));
    EXPECT_EQ(small.width, 100) << name;
    EXPECT_EQ(small.height, 75) << name;
    const std::string normal = server.Get(std::string("/photos/") + name + ".x64.jpg");
    EXPECT_TRUE(Starts(normal, "200")) << name;
    EXPECT_NE(normal.find("Content-Type: image/jpeg"), std::string::npos) << name;
    EXPECT_EQ(JpegSize(normal).width, 320) << name << ": never enlarged";
  }

  // The mobile album lists the HEIC picture too, linked to its 300-pixel JPEG.
  const std::string mobile = server.Get("/photos/plist.0-10", "Accept: application/vnd.wap.xhtml+xml\r\n");
  EXPECT_NE(mobile.find("phone.heic.x32.jpg\">"), std::string::npos) << mobile;

  const std::string player = server.Get("/photos/clip.mp4?edit=play");
  EXPECT_NE(player.find("<video src=\"/photos/clip.mp4\" controls autoplay playsinline"), std::string::npos)
      << player;
  EXPECT_EQ(player.find("<embed"), std::string::npos);
  // The browser's player reads the video in ranges.
  const std::string part = server.Get("/photos/clip.mp4", "Range: bytes=100-199\r\n");
  EXPECT_TRUE(Starts(part, "206")) << part.substr(0, 200);
  EXPECT_EQ(ServerHarness::Body(part).size(), 100u);
  EXPECT_NE(part.find("Content-Type: video/mp4"), std::string::npos);
}

// A sound keeps its player; a JPEG keeps its cell (the page's tests check
// them whole); a damaged video has no thumbnail and answers as a missing file.
TEST_F(AlbumMediaTest, ADamagedVideoHasNoThumbnailAndSoundsKeepTheirPlayer) {
  server.WriteFile("content/photos/broken.mov", std::string(5000, 'x'));
  server.WriteFile("content/photos/song.mp3", std::string(200, 'x'));
  server.Start();
  EXPECT_TRUE(Starts(server.Get("/photos/broken.mov.x32.jpg"), "404"));
  EXPECT_FALSE(fs::exists(server.dir() / "content/photos/broken.mov.xix.jpg"));
  const std::string player = server.Get("/photos/song.mp3?edit=play");
  EXPECT_NE(player.find("<embed src=\"/photos/song.mp3\" AUTOSTART=true  Height=\"50\""), std::string::npos);
}

}  // namespace
}  // namespace qh::test
