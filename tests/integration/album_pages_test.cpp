// Album and music pages as a visitor gets them from the real server: the
// order of their items, their caption, and one thumbnail per picture even
// when two pictures differ only in letter case.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/image/jpeg_codec.h"
#include "server_harness.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;

struct Colour {
  uint8_t r, g, b;
};

std::string SolidJpeg(Colour colour) {
  RgbImage image;
  EXPECT_TRUE(image.Allocate(64, 48));
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      image.Row(y)[x * 3] = colour.r;
      image.Row(y)[x * 3 + 1] = colour.g;
      image.Row(y)[x * 3 + 2] = colour.b;
    }
  std::string jpeg;
  EXPECT_TRUE(EncodeJpeg(image, 90, jpeg));
  return jpeg;
}

// The colour in the middle of a JPEG, told apart by its strongest channel.
char MainChannel(const std::string& jpeg) {
  RgbImage image;
  if (!DecodeJpegAtLeast(jpeg, 1, 1, image)) return '?';
  const uint8_t* pixel = image.Row(image.height / 2) + (image.width / 2) * 3;
  if (pixel[0] > pixel[1] && pixel[0] > pixel[2]) return 'r';
  if (pixel[2] > pixel[0] && pixel[2] > pixel[1]) return 'b';
  if (pixel[1] > pixel[0] && pixel[1] > pixel[2]) return 'g';
  return '?';
}

class AlbumPagesTest : public ::testing::Test {
 protected:
  void Publish(const std::string& name, const std::string& type) {
    folders_ += "{virtual=" + name + "}{directory=" + (server.dir() / "content" / name).string() +
                "}{type=" + type + "}{default=allow}\r\n";
    server.WriteFile("settings/virtual.db.txt", folders_);
  }
  static bool Ok(const std::string& answer) { return answer.rfind("HTTP/1.0 200 OK\r\n", 0) == 0; }

  ServerHarness server;
  std::string folders_;
};

TEST_F(AlbumPagesTest, ItemsAreListedInNaturalNameOrder) {
  // Written in an order no listing would give by chance.
  for (const char* name : {"img10.jpg", "Zebra.txt", "img2.jpg", "IMG1.jpg", "beach.jpg", "img02b.jpg"})
    server.WriteFile(std::string("content/photos/") + name, "not a picture");
  server.WriteFile("content/photos/Holidays/a.txt", "in a folder");
  server.WriteFile("content/photos/img2.jpg.xix.jpg", "stored thumbnail");
  Publish("photos", "album");
  server.WriteSettings("{firstrun=done}{thumbnailsahead=no}");
  server.Start();

  const std::string page = server.Body(server.Get("/photos/plist.0-10"));
  const std::vector<std::string> expected = {"beach.jpg", "Holidays", "IMG1.jpg", "img2.jpg",
                                             "img02b.jpg", "img10.jpg", "Zebra.txt"};
  size_t previous = 0;
  for (const std::string& name : expected) {
    const size_t at = page.find("/photos//" + name);
    ASSERT_NE(at, std::string::npos) << name << " missing from\n" << page;
    EXPECT_GT(at, previous) << name << " out of order in\n" << page;
    previous = at;
  }
  // The stored thumbnail is not an item and the count says so.
  EXPECT_NE(page.find(" 7</TD>"), std::string::npos) << page;

  // The second page goes on in the same order.
  const std::string second = server.Body(server.Get("/photos/plist.5-5"));
  EXPECT_NE(second.find("/photos//img10.jpg"), std::string::npos);
  EXPECT_EQ(second.find("/photos//beach.jpg"), std::string::npos);
}

TEST_F(AlbumPagesTest, MusicPagesAreCaptionedAsMusic) {
  server.WriteFile("content/songs/one.mp3", "not really a song");
  server.WriteFile("content/photos/one.jpg", "not really a picture");
  Publish("songs", "music");
  Publish("photos", "album");
  server.WriteSettings("{firstrun=done}{thumbnailsahead=no}");
  server.Start();
  EXPECT_NE(server.Get("/songs/plist.0-10").find("<TITLE>Music</TITLE>"), std::string::npos);
  EXPECT_NE(server.Get("/photos/plist.0-10").find("<TITLE>Photo Album</TITLE>"), std::string::npos);
}

// Case.jpg is red, case.jpg blue: each address gets its own picture's
// thumbnail, made on request or ahead, and each is stored under its own name.
class CaseTwinsTest : public AlbumPagesTest {
 protected:
  void SetUp() override {
    server.WriteFile("content/photos/Case.jpg", SolidJpeg({220, 20, 20}));
    server.WriteFile("content/photos/case.jpg", SolidJpeg({20, 20, 220}));
    Publish("photos", "album");
  }
  bool Stored(const std::string& name) const { return fs::exists(server.dir() / "content/photos" / name); }
};

TEST_F(CaseTwinsTest, EachTwinGetsItsOwnThumbnailOnRequest) {
  server.WriteSettings("{firstrun=done}{thumbnailsahead=no}");
  server.Start();
  for (int round = 0; round < 2; ++round) {  // made, then read back from the disk
    SCOPED_TRACE(round);
    const std::string upper = server.Get("/photos/Case.jpg.xix.jpg");
    const std::string lower = server.Get("/photos/case.jpg.xix.jpg");
    ASSERT_TRUE(Ok(upper)) << upper.substr(0, 200);
    ASSERT_TRUE(Ok(lower)) << lower.substr(0, 200);
    EXPECT_EQ(MainChannel(server.Body(upper)), 'r');
    EXPECT_EQ(MainChannel(server.Body(lower)), 'b');
  }
  EXPECT_TRUE(Stored("Case.jpg.xix.jpg"));
  EXPECT_TRUE(Stored("case.jpg.xix.jpg"));
}

TEST_F(CaseTwinsTest, ThumbnailsMadeAheadKeepThePicturesCase) {
  server.WriteSettings("{firstrun=done}");
  server.Start();
  ASSERT_TRUE(Ok(server.Get("/photos/plist.0-10")));
  // The folder page queues its pictures; wait for the lane, within bounds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(Stored("Case.jpg.xix.jpg") && Stored("case.jpg.xix.jpg")) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(Stored("Case.jpg.xix.jpg"));
  ASSERT_TRUE(Stored("case.jpg.xix.jpg"));
  EXPECT_EQ(MainChannel(server.ReadFile("content/photos/Case.jpg.xix.jpg")), 'r');
  EXPECT_EQ(MainChannel(server.ReadFile("content/photos/case.jpg.xix.jpg")), 'b');
  EXPECT_EQ(MainChannel(server.Body(server.Get("/photos/Case.jpg.xix.jpg"))), 'r');
}

// Thumbnails stored lower-cased by earlier versions still serve a picture
// without a twin, and are never taken for a twin's.
TEST_F(AlbumPagesTest, LowerCasedThumbnailsOfEarlierVersions) {
  const std::string green = SolidJpeg({20, 200, 20});
  server.WriteFile("content/photos/Beach.JPG", SolidJpeg({220, 20, 20}));
  server.WriteFile("content/photos/beach.jpg.xix.jpg", green);  // kept from before
  server.WriteFile("content/photos/Twin.jpg", SolidJpeg({220, 20, 20}));
  server.WriteFile("content/photos/twin.jpg", SolidJpeg({20, 20, 220}));
  server.WriteFile("content/photos/twin.jpg.xix.jpg", green);  // twin.jpg's own
  Publish("photos", "album");
  server.WriteSettings("{firstrun=done}{thumbnailsahead=no}");
  server.Start();

  EXPECT_EQ(server.Body(server.Get("/photos/Beach.JPG.xix.jpg")), green);
  EXPECT_FALSE(fs::exists(server.dir() / "content/photos/Beach.JPG.xix.jpg"));
  EXPECT_EQ(MainChannel(server.Body(server.Get("/photos/Twin.jpg.xix.jpg"))), 'r');
  EXPECT_EQ(server.Body(server.Get("/photos/twin.jpg.xix.jpg")), green);
}

}  // namespace
}  // namespace qh::test
