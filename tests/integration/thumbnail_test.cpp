// Thumbnails made on the worker pool, seen from outside: other clients keep
// being answered meanwhile, recent results come from the cache, and a full
// queue answers 503 at once.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "common/image/jpeg_codec.h"
#include "server_harness.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;

bool Starts(const std::string& answer, const std::string& status) {
  return answer.rfind("HTTP/1.0 " + status + " ", 0) == 0;
}

int WidthOf(const std::string& answer) {
  int width = 0, height = 0;
  return ReadJpegSize(ServerHarness::Body(answer), width, height) ? width : 0;
}

class ThumbnailTest : public ::testing::Test {
 protected:
  // Pictures large enough that each thumbnail takes a while; every copy is its
  // own file, so none is found in another's cache entry.
  void WritePictures(int count) {
    RgbImage image;
    ASSERT_TRUE(image.Allocate(2400, 1800));
    for (int y = 0; y < 1800; ++y)
      for (int x = 0; x < 2400 * 3; ++x) image.Row(y)[x] = static_cast<uint8_t>((x * 7) ^ (y * 3));
    std::string jpeg;
    ASSERT_TRUE(EncodeJpeg(image, 90, jpeg));
    for (int i = 0; i < count; ++i) server.WriteFile(Picture(i), jpeg);
    server.WriteFile("content/photos/small.txt", "small file");
    server.WriteFile("settings/virtual.db.txt", "{virtual=photos}{directory=" +
                                                    (server.dir() / "content/photos").string() +
                                                    "}{type=album}{default=allow}\r\n");
  }
  static std::string Picture(int i) { return "content/photos/p" + std::to_string(i) + ".jpg"; }
  static std::string Thumbnail(int i) { return "/photos/p" + std::to_string(i) + ".jpg.x32.jpg"; }

  // Asks for the thumbnails of pictures 0..count-1 at once, each on its own
  // connection; the answers in picture order.
  std::vector<std::string> Storm(int count, const std::function<void()>& meanwhile = {}) {
    std::vector<std::string> answers(count);
    std::vector<std::thread> clients;
    for (int i = 0; i < count; ++i)
      clients.emplace_back([&, i] {
        answers[i] = server.Get(Thumbnail(i));
        ++finished_;
      });
    if (meanwhile) meanwhile();
    for (std::thread& client : clients) client.join();
    return answers;
  }
  std::string Log() const {
    std::string log;
    for (auto& entry : fs::directory_iterator(server.dir() / "logs"))
      log += server.ReadFile("logs/" + entry.path().filename().string());
    return log;
  }

  ServerHarness server;
  std::atomic<int> finished_{0};
};

// With one worker the thumbnails are made one after another; a small file
// asked for meanwhile does not wait for them.
TEST_F(ThumbnailTest, ASmallFileIsAnsweredWhileThumbnailsAreMade) {
  constexpr int kPictures = 8;
  WritePictures(kPictures);
  server.WriteSettings("{firstrun=done}{thumbnailworkers=1}");
  server.Start();
  std::string small;
  int done_before_small = -1;
  const auto answers = Storm(kPictures, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    small = server.Get("/photos/small.txt");
    done_before_small = finished_;
  });
  EXPECT_EQ(server.Body(small), "small file");
  EXPECT_LE(done_before_small, kPictures / 4);
  for (int i = 0; i < kPictures; ++i) {
    EXPECT_TRUE(Starts(answers[i], "200")) << i << answers[i].substr(0, 80);
    EXPECT_EQ(WidthOf(answers[i]), 300) << i;
  }
  // One "200" line per thumbnail, as before they were made elsewhere.
  const std::string log = Log();
  for (int i = 0; i < kPictures; ++i)
    EXPECT_NE(log.find("p" + std::to_string(i) + ".jpg.x32.jpg\" 200"), std::string::npos) << log;
}

// The second request for the same thumbnail is answered from the cache: the
// picture's bytes are replaced (same size, same time, same file) by bytes that
// are no picture, and the old thumbnail still comes back. A changed time is a
// changed picture.
TEST_F(ThumbnailTest, RecentThumbnailsComeFromTheCacheUntilThePictureChanges) {
  WritePictures(1);
  server.Start();
  const std::string first = server.Get(Thumbnail(0));
  ASSERT_EQ(WidthOf(first), 300);

  const fs::path picture = server.dir() / Picture(0);
  struct stat before {};
  ASSERT_EQ(::stat(picture.c_str(), &before), 0);
  server.WriteFile(Picture(0), std::string(static_cast<size_t>(before.st_size), 'x'));
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, picture.c_str(), times, 0), 0);
  EXPECT_EQ(server.Get(Thumbnail(0)), first);

  const timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 5, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, picture.c_str(), later, 0), 0);
  EXPECT_TRUE(Starts(server.Get(Thumbnail(0)), "404"));
}

// One worker and room for one waiting job: of many thumbnails asked for at
// once, some are refused with 503 and Retry-After, none waits without end,
// and a refused one is made when asked again.
TEST_F(ThumbnailTest, AFullQueueAnswersBusyAtOnce) {
  constexpr int kPictures = 10;
  WritePictures(kPictures);
  server.WriteSettings("{firstrun=done}{thumbnailworkers=1}{thumbnailqueue=1}");
  server.Start();
  const auto answers = Storm(kPictures);
  int busy = -1;
  for (int i = 0; i < kPictures; ++i) {
    if (Starts(answers[i], "503")) {
      EXPECT_NE(answers[i].find("\r\nRetry-After: 1\r\n"), std::string::npos) << answers[i];
      busy = i;
    } else {
      EXPECT_TRUE(Starts(answers[i], "200")) << answers[i].substr(0, 80);
    }
  }
  ASSERT_GE(busy, 0) << "no thumbnail was refused";
  EXPECT_EQ(WidthOf(server.Get(Thumbnail(busy))), 300);
  EXPECT_NE(Log().find(".x32.jpg\" 503"), std::string::npos);
}

}  // namespace
}  // namespace qh::test
