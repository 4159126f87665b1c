#include "server/folders/thumbnail_pool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <asio/executor_work_guard.hpp>
#include <atomic>
#include <future>
#include <thread>

#include "common/image/jpeg_codec.h"
#include "common/image/rgb_image.h"
#include "common/image/thumbnail.h"
#include "support/temp_folder_test.h"

namespace qh {
namespace {

std::string Jpeg(int width, int height, int shade) {
  RgbImage image;
  image.Allocate(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * 3; ++x) image.Row(y)[x] = static_cast<uint8_t>((x + y + shade) & 0xFF);
  std::string out;
  EncodeJpeg(image, 90, out);
  return out;
}

class ThumbnailPoolTest : public test::TempFolderTest {
 protected:
  // The real maker, counted.
  ThumbnailPool::Maker CountingMaker() {
    return [this](std::string& jpeg, const std::string& source, int width) {
      ++made_;
      return MakeThumbnail(jpeg, source, width, -1);
    };
  }
  // Submits one job and runs the io_context until its result is back.
  std::optional<std::string> MakeOne(ThumbnailPool& pool, const std::string& source, int width) {
    std::optional<std::string> result;
    EXPECT_TRUE(pool.Submit(source, width, [&](std::optional<std::string> jpeg) { result = std::move(jpeg); }));
    io_.restart();
    io_.run();
    return result;
  }

  asio::io_context io_;
  std::atomic<int> made_{0};
};

TEST_F(ThumbnailPoolTest, ResultsComeBackOnTheIoThreadAndNeverInsideSubmit) {
  const std::string source = Write("beach.jpg", Jpeg(1600, 1200, 0));
  ThumbnailPool pool(io_, {});
  std::thread::id maker_thread, done_thread;
  std::optional<std::string> result;
  ThumbnailPool counting(io_, {}, [&](std::string& jpeg, const std::string& src, int width) {
    maker_thread = std::this_thread::get_id();
    return MakeThumbnail(jpeg, src, width, -1);
  });
  ASSERT_TRUE(counting.Submit(source, 300, [&](std::optional<std::string> jpeg) {
    done_thread = std::this_thread::get_id();
    result = std::move(jpeg);
  }));
  EXPECT_FALSE(result);
  io_.run();
  ASSERT_TRUE(result);
  EXPECT_EQ(done_thread, std::this_thread::get_id());
  EXPECT_NE(maker_thread, std::this_thread::get_id());
  std::string direct;
  ASSERT_TRUE(MakeThumbnail(direct, source, 300, -1));
  EXPECT_EQ(*result, direct);
  // Not a picture: the callback still runs, with nothing.
  EXPECT_EQ(MakeOne(pool, Write("notes.txt", "text"), 300), std::nullopt);
}

TEST_F(ThumbnailPoolTest, AFullQueueRefusesAtOnce) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started{0};
  ThumbnailPool pool(io_, {.threads = 1, .queue = 2, .cached = 4},
                     [&](std::string& jpeg, const std::string&, int) {
                       ++started;
                       released.wait();
                       jpeg = "made";
                       return true;
                     });
  int done = 0;
  auto count = [&](std::optional<std::string> jpeg) { done += jpeg == "made"; };
  ASSERT_TRUE(pool.Submit("a", 300, count));
  while (started == 0) std::this_thread::yield();  // the worker holds the first job
  EXPECT_TRUE(pool.Submit("b", 300, count));
  EXPECT_TRUE(pool.Submit("c", 300, count));
  EXPECT_FALSE(pool.Submit("d", 300, count));
  release.set_value();
  io_.run();
  EXPECT_EQ(done, 3);
  EXPECT_TRUE(pool.Submit("e", 300, count));  // room again
  io_.restart();
  io_.run();
  EXPECT_EQ(done, 4);
}

TEST_F(ThumbnailPoolTest, CacheServesTheSamePictureUntilItChanges) {
  const std::string source = Write("beach.jpg", Jpeg(800, 600, 0));
  ThumbnailPool pool(io_, {}, CountingMaker());
  const std::optional<std::string> first = MakeOne(pool, source, 300);
  ASSERT_TRUE(first);
  EXPECT_EQ(MakeOne(pool, source, 300), first);
  EXPECT_EQ(made_, 1);
  // Another width is another entry; the stored 100-pixel size is never cached.
  MakeOne(pool, source, 600);
  MakeOne(pool, source, 100);
  MakeOne(pool, source, 100);
  EXPECT_EQ(made_, 4);
  // The picture is replaced: a new thumbnail, of the new picture.
  Write("beach.jpg", Jpeg(800, 600, 90));
  struct timeval later[2] = {{2000000000, 0}, {2000000000, 0}};
  ASSERT_EQ(::utimes(source.c_str(), later), 0);
  const std::optional<std::string> changed = MakeOne(pool, source, 300);
  EXPECT_EQ(made_, 5);
  ASSERT_TRUE(changed);
  EXPECT_NE(*changed, *first);
}

TEST_F(ThumbnailPoolTest, TheCacheIsBounded) {
  ThumbnailPool pool(io_, {.threads = 1, .queue = 8, .cached = 2}, CountingMaker());
  std::vector<std::string> sources;
  for (int i = 0; i < 3; ++i) sources.push_back(Write("p" + std::to_string(i) + ".jpg", Jpeg(64, 48, i)));
  for (const std::string& source : sources) MakeOne(pool, source, 300);
  MakeOne(pool, sources[2], 300);
  MakeOne(pool, sources[1], 300);
  EXPECT_EQ(made_, 3);
  MakeOne(pool, sources[0], 300);  // pushed out by the third
  EXPECT_EQ(made_, 4);
}

}  // namespace
}  // namespace qh
