// Small thumbnails made ahead, seen from outside: a freshly published folder
// of many pictures is shown at once while its thumbnails fill in behind, a
// browser's own thumbnail request meanwhile does not wait for them, and in
// the end every picture has its stored thumbnail.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/access/password.h"
#include "common/image/jpeg_codec.h"
#include "common/records/record_file.h"
#include "server_harness.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPictures = 2000;

std::string SmallJpeg() {
  RgbImage image;
  image.Allocate(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64 * 3; ++x) image.Row(y)[x] = static_cast<uint8_t>(x * 5 + y * 3);
  std::string jpeg;
  EncodeJpeg(image, 90, jpeg);
  return jpeg;
}

std::string Name(int i) { return "IMG_" + std::to_string(10000 + i) + ".jpg"; }
// As the album page asks for it: the picture's own name, its case kept.
std::string ThumbnailName(int i) { return Name(i) + ".xix.jpg"; }

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

class ThumbnailAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.WriteFile("settings/user.db.txt",
                     "{user=root}{password=" + HashPassword("x") + "}{groups=admin}\r\n");
    folder = server.dir() / "content/Trip";
  }
  void WritePictures(int count) {
    const std::string jpeg = SmallJpeg();
    for (int i = 0; i < count; ++i) server.WriteFile("content/Trip/" + Name(i), jpeg);
    pictures = count;
  }
  bool HasThumbnail(int i) const { return fs::exists(folder / ThumbnailName(i)); }
  int Stored() const {
    int count = 0;
    for (int i = 0; i < pictures; ++i) count += HasThumbnail(i);
    return count;
  }
  // The work ahead may be slow on a loaded machine or under a sanitizer, so
  // this gives up only when a minute passes without a new thumbnail.
  void WaitUntilStored(int count) const {
    auto last_progress = Clock::now();
    for (int stored = Stored(); stored < count && Clock::now() - last_progress < std::chrono::minutes(1);) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const int now_stored = Stored();
      if (now_stored != stored) last_progress = Clock::now();
      stored = now_stored;
    }
  }
  // Timed from the request's first byte to the answer's last: on loopback,
  // the server's time for it.
  std::string TimedGet(const std::string& target, double& ms, const std::string& headers = "") const {
    const auto start = Clock::now();
    std::string answer = server.Get(target, headers);
    ms = Milliseconds(Clock::now() - start);
    return answer;
  }

  ServerHarness server;
  fs::path folder;
  int pictures = 0;
};

TEST_F(ThumbnailAheadTest, APublishedFolderIsShownAtOnceWhileItsThumbnailsFillIn) {
  WritePictures(kPictures);
  server.Start();
  const std::string admin = BasicAuth("root", "x");
  double publish_ms = 0, page_ms = 0, thumbnail_ms = 0;
  const std::string form = TimedGet("/cmd/publish?path=" + folder.string() + "&ftype=album", publish_ms, admin);
  ASSERT_EQ(form.rfind("HTTP/1.0 200", 0), 0u) << form.substr(0, 200);

  // The first page of the folder, and the thumbnail of a picture the work
  // ahead has not reached yet, as a browser asks for both.
  const std::string page = TimedGet("/Trip/plist.0-10", page_ms);
  ASSERT_EQ(page.rfind("HTTP/1.0 200", 0), 0u) << page.substr(0, 200);
  EXPECT_NE(page.find("Showing items"), std::string::npos);
  int last = kPictures - 1;
  while (last > 0 && HasThumbnail(last)) --last;
  const int stored_before = Stored();
  const std::string thumbnail = TimedGet("/Trip/" + Name(last) + ".xix.jpg", thumbnail_ms);
  const int stored_after = Stored();
  ASSERT_EQ(thumbnail.rfind("HTTP/1.0 200", 0), 0u) << thumbnail.substr(0, 200);
  int width = 0, height = 0;
  EXPECT_TRUE(ReadJpegSize(ServerHarness::Body(thumbnail), width, height));
  EXPECT_EQ(width, 64);  // never enlarged
  std::printf("publish %.1f ms, first page %.1f ms, a thumbnail meanwhile %.1f ms "
              "(stored before it %d, after it %d of %d)\n",
              publish_ms, page_ms, thumbnail_ms, stored_before, stored_after, kPictures);
  // The goal for the first page; the thumbnail is one small picture's work.
  EXPECT_LT(page_ms, 1000);
  EXPECT_LT(thumbnail_ms, 1000);

  WaitUntilStored(kPictures);
  for (int i = 0; i < kPictures; ++i) {
    std::string stored;
    ASSERT_TRUE(ReadWholeFile((folder / ThumbnailName(i)).string(), stored)) << Name(i);
    ASSERT_TRUE(ReadJpegSize(stored, width, height)) << Name(i);
    ASSERT_EQ(width, 64) << Name(i);
  }
  // Nothing but the pictures and their thumbnails: no temporary file is left.
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const bool picture = name.starts_with("IMG_") && name.ends_with(".jpg") && name.size() == 13;
    const bool thumbnail = name.starts_with("IMG_") && name.ends_with(".jpg.xix.jpg") && name.size() == 21;
    if (!picture && !thumbnail) others.push_back(name);
  }
  EXPECT_EQ(others, std::vector<std::string>{});
  // The page lists pictures only, as before.
  EXPECT_NE(server.Body(server.Get("/Trip/plist.0-10")).find("of " + std::to_string(kPictures)),
            std::string::npos);
}

// Showing a folder's page starts the work too; a folder of the type "folder"
// is a web site and gets no thumbnails. The work ahead takes folders one at a
// time in the order they were asked for, so once the album shown after the
// web folder is done, work for the web folder would have been done before it.
TEST_F(ThumbnailAheadTest, ShowingAnAlbumStartsTheWorkAWebFolderNever) {
  WritePictures(50);
  server.WriteFile("content/Site/" + Name(0), SmallJpeg());
  server.WriteFile("settings/virtual.db.txt",
                   "{virtual=trip}{directory=" + folder.string() + "}{type=album}{default=allow}\r\n"
                   "{virtual=site}{directory=" + (server.dir() / "content/Site").string() +
                       "}{type=folder}{default=allow}\r\n");
  server.Start();
  ASSERT_EQ(server.Get("/site/" + Name(0)).rfind("HTTP/1.0 200", 0), 0u);
  ASSERT_EQ(server.Get("/trip/").rfind("HTTP/1.0 200", 0), 0u);
  WaitUntilStored(pictures);
  EXPECT_EQ(Stored(), pictures);
  EXPECT_FALSE(fs::exists(server.dir() / "content/Site" / ThumbnailName(0)));
}

// A reload of the settings ends the work (the folder may be published no
// longer), and so does the end of the service, soon and without leaving a
// half-written or temporary file behind.
TEST_F(ThumbnailAheadTest, AReloadOrTheServiceEndStopsTheWorkCleanly) {
  WritePictures(kPictures);
  // A second album of one picture: its work, asked for after the reload,
  // shows that the lane has left the folder it was working on.
  server.WriteFile("content/Other/" + Name(0), SmallJpeg());
  server.WriteFile("settings/virtual.db.txt",
                   "{virtual=trip}{directory=" + folder.string() + "}{type=album}{default=allow}\r\n"
                   "{virtual=other}{directory=" + (server.dir() / "content/Other").string() +
                       "}{type=album}{default=allow}\r\n");
  server.Start();
  auto wait_for_some = [&](int at_least) {
    const auto give_up = Clock::now() + std::chrono::minutes(1);
    while (Stored() < at_least && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  ASSERT_EQ(server.Get("/trip/").rfind("HTTP/1.0 200", 0), 0u);
  wait_for_some(20);
  ASSERT_EQ(server.Get("/?dataload=now", "Host: localhost\r\n").rfind("HTTP/1.0 200", 0), 0u);
  // The lane finishes the picture in hand, at most one more, however slow the
  // machine, and then takes the next folder asked for.
  const int after_reload = Stored();
  ASSERT_EQ(server.Get("/other/").rfind("HTTP/1.0 200", 0), 0u);
  const fs::path other = server.dir() / "content/Other" / ThumbnailName(0);
  const auto give_up = Clock::now() + std::chrono::minutes(1);
  while (!fs::exists(other) && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(other));
  EXPECT_LE(Stored(), after_reload + 1);
  EXPECT_LT(after_reload, kPictures);

  // Shown again, the work goes on where it stopped; then the service ends.
  ASSERT_EQ(server.Get("/trip/plist.10-10").rfind("HTTP/1.0 200", 0), 0u);
  wait_for_some(after_reload + 20);
  const auto stopping = Clock::now();
  server.Stop();
  const double stop_ms = Milliseconds(Clock::now() - stopping);
  EXPECT_LT(stop_ms, 2500) << "the service had to be killed";
  const int stored = Stored();
  EXPECT_LT(stored, kPictures);
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".xix.jpg")) continue;
    std::string bytes;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadWholeFile(entry.path().string(), bytes)) << name;
    EXPECT_TRUE(name.size() == 21 && ReadJpegSize(bytes, width, height) && width == 64) << name;
  }
}

}  // namespace
}  // namespace qh::test
