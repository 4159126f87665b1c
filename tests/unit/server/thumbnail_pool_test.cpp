#include "server/folders/thumbnail_pool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <fcntl.h>

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "common/image/jpeg_codec.h"
#include "common/image/rgb_image.h"
#include "common/image/thumbnail.h"
#include "common/records/record_file.h"
#include "server/folders/thumbnail_store.h"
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

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

class ThumbnailPoolTest : public test::TempFolderTest {
 protected:
  // The real maker, counted.
  ThumbnailPool::Maker CountingMaker() {
    return [this](std::string& jpeg, const ThumbnailPool::Order& order) {
      ++made_;
      return MakeMediaThumbnail(jpeg, order.source, order.width, order.ReadName());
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
  ThumbnailPool counting(io_, {}, [&](std::string& jpeg, const ThumbnailPool::Order& order) {
    maker_thread = std::this_thread::get_id();
    return MakeThumbnail(jpeg, order.source, order.width, -1);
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
                     [&](std::string& jpeg, const ThumbnailPool::Order&) {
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

// A 300-pixel result of a very tall picture is far larger than a usual one:
// the cache keeps results up to its byte budget, not a count of entries alone.
TEST_F(ThumbnailPoolTest, TheCacheIsBoundedInBytes) {
  ThumbnailPool pool(io_, {.threads = 1, .queue = 8, .cached = 100, .cached_bytes = 3000},
                     [this](std::string& jpeg, const ThumbnailPool::Order&) {
                       ++made_;
                       jpeg.assign(1000, 'j');
                       return true;
                     });
  std::vector<std::string> sources;
  for (int i = 0; i < 4; ++i) sources.push_back(Write("p" + std::to_string(i) + ".jpg", "x"));
  for (const std::string& source : sources) MakeOne(pool, source, 300);
  EXPECT_EQ(made_, 4);
  MakeOne(pool, sources[3], 300);
  MakeOne(pool, sources[2], 300);
  EXPECT_EQ(made_, 4);
  MakeOne(pool, sources[0], 300);  // two of 1000 bytes and their keys fill 3000
  EXPECT_EQ(made_, 5);
}

class ThumbnailAheadTest : public ThumbnailPoolTest {
 protected:
  // A folder of small pictures and what must be left alone beside them.
  void WriteAlbum(int pictures) {
    for (int i = 0; i < pictures; ++i) Write("album/p" + std::to_string(i) + ".jpg", Jpeg(64, 48, i));
    Write("album/kept.jpg", Jpeg(64, 48, 99));
    Write("album/kept.jpg.xix.jpg", "made before");      // stored: never made again
    Write("album/notes.txt", "text");                    // no picture
    Write("album/broken.jpg", "no picture inside");      // fails: tried once, nothing stored
    Write("album/sub.jpg/inner.jpg", Jpeg(64, 48, 7));   // a folder, not its pictures
    // Requests find names without regard to case and store them lower-cased.
    Write("album/Upper.JPG", Jpeg(64, 48, 8));
    Write("album/upper.jpg.xix.jpg", "made by a request");
    Write("album/Mixed.Jpg", Jpeg(64, 48, 9));           // stored as mixed.jpg.xix.jpg
  }
  ThumbnailPool::AheadFolder Album() const { return {Path("album"), Path("album"), false}; }
  static void WaitIdle(ThumbnailPool& pool) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pool.AheadIdle() && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(pool.AheadIdle());
  }
  std::vector<std::string> Names(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Path(folder)))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ThumbnailAheadTest, MakesEachMissingThumbnailOnceAsARequestWould) {
  constexpr int kPictures = 20;
  WriteAlbum(kPictures);
  ThumbnailPool pool(io_, {}, CountingMaker());
  ASSERT_TRUE(pool.MakeAhead(Album()));
  WaitIdle(pool);
  for (int i = 0; i < kPictures; ++i) {
    const std::string picture = Path("album/p" + std::to_string(i) + ".jpg");
    std::string stored, expected;
    ASSERT_TRUE(ReadWholeFile(picture + ".xix.jpg", stored)) << i;
    ASSERT_TRUE(MakeThumbnail(expected, picture, 100, -1));
    EXPECT_EQ(stored, expected) << i;
  }
  EXPECT_EQ(made_, kPictures + 2);  // and Mixed.Jpg, and the broken one once
  std::string mixed, expected_mixed, upper, kept;
  ASSERT_TRUE(ReadWholeFile(Path("album/mixed.jpg.xix.jpg"), mixed));
  ASSERT_TRUE(MakeThumbnail(expected_mixed, Path("album/Mixed.Jpg"), 100, -1));
  EXPECT_EQ(mixed, expected_mixed);
  ASSERT_TRUE(ReadWholeFile(Path("album/upper.jpg.xix.jpg"), upper));
  EXPECT_EQ(upper, "made by a request");
  ASSERT_TRUE(ReadWholeFile(Path("album/kept.jpg.xix.jpg"), kept));
  EXPECT_EQ(kept, "made before");
  EXPECT_FALSE(std::filesystem::exists(Path("album/broken.jpg.xix.jpg")));
  EXPECT_FALSE(std::filesystem::exists(Path("album/sub.jpg.xix.jpg")));
  EXPECT_EQ(Names("album/sub.jpg"), std::vector<std::string>{"inner.jpg"});
  // Nothing else is left in the folder: no temporary file, no half file.
  EXPECT_EQ(Names("album").size(), 2u * kPictures + 9);

  // A folder changed a moment ago is listed again when shown (a change in the
  // same clock tick would not show in its time); once its time has settled,
  // showing it again costs nothing until it changes. A new picture: only it
  // is made (and the broken one is tried once per visit).
  const timespec settled[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Path("album").c_str(), settled, 0), 0);
  ASSERT_TRUE(pool.MakeAhead(Album()));
  WaitIdle(pool);
  EXPECT_FALSE(pool.MakeAhead(Album()));
  EXPECT_EQ(made_, kPictures + 3);
  Write("album/new.jpg", Jpeg(64, 48, 50));
  ASSERT_TRUE(pool.MakeAhead(Album()));
  WaitIdle(pool);
  EXPECT_TRUE(std::filesystem::exists(Path("album/new.jpg.xix.jpg")));
  EXPECT_EQ(made_, kPictures + 5);
}

// Pictures behind links that lead out of the folder are neither read nor
// written beside, unless the folder lets its links lead anywhere.
TEST_F(ThumbnailAheadTest, LinksOutOfTheFolderAreFollowedOnlyWhenAllowed) {
  Write("outside/secret.jpg", Jpeg(64, 48, 1));
  Write("album/own.jpg", Jpeg(64, 48, 2));
  std::filesystem::create_symlink(Path("outside/secret.jpg"), Path("album/link.jpg"));
  {
    ThumbnailPool pool(io_, {}, CountingMaker());
    ASSERT_TRUE(pool.MakeAhead(Album()));
    WaitIdle(pool);
  }
  EXPECT_TRUE(std::filesystem::exists(Path("album/own.jpg.xix.jpg")));
  EXPECT_FALSE(std::filesystem::exists(Path("album/link.jpg.xix.jpg")));
  EXPECT_EQ(made_, 1);

  ThumbnailPool pool(io_, {}, CountingMaker());
  ASSERT_TRUE(pool.MakeAhead({Path("album"), Path("album"), true}));
  WaitIdle(pool);
  EXPECT_TRUE(std::filesystem::exists(Path("album/link.jpg.xix.jpg")));
  EXPECT_EQ(made_, 2);
}

// The lane of work made ahead never holds up a request: with the one picture
// being made ahead held back, a request for another thumbnail is answered,
// and a request for the held picture waits for that result instead of making
// it a second time.
TEST_F(ThumbnailAheadTest, RequestsGoFirstAndJoinWhatIsBeingMadeAhead) {
  for (int i = 0; i < 10; ++i) Write("album/p" + std::to_string(i) + ".jpg", Jpeg(64, 48, i));
  Write("other.jpg", Jpeg(64, 48, 3));
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::mutex held_mutex;
  std::string held;  // the picture the ahead lane waits on
  std::atomic<int> made_of_held{0};
  ThumbnailPool pool(io_, {.threads = 1}, [&](std::string& jpeg, const ThumbnailPool::Order& order) {
    const std::string& source = order.source;
    const int width = order.width;
    bool hold = false;
    if (source.find("/album/") != std::string::npos) {
      std::lock_guard lock(held_mutex);
      if (held.empty()) held = source;
      hold = held == source;
    }
    if (hold) {
      ++made_of_held;
      released.wait();
    }
    return MakeThumbnail(jpeg, source, width, -1);
  });
  ASSERT_TRUE(pool.MakeAhead(Album()));
  while (made_of_held == 0) std::this_thread::yield();

  EXPECT_EQ(MakeOne(pool, Path("other.jpg"), 300).value_or("").empty(), false);
  EXPECT_FALSE(pool.AheadIdle());

  std::optional<std::string> joined;
  ASSERT_TRUE(pool.Submit({held, 100, held + ".xix.jpg", nullptr}, [&](std::optional<std::string> jpeg) { joined = jpeg; }));
  release.set_value();
  io_.restart();
  io_.run();
  ASSERT_TRUE(joined);
  std::string stored;
  ASSERT_TRUE(ReadWholeFile(held + ".xix.jpg", stored));
  EXPECT_EQ(*joined, stored);
  WaitIdle(pool);
  EXPECT_EQ(made_of_held, 1);
}

// A reload drops the folders waiting and stops the one being worked on; the
// pool's end stops it too, after the picture in hand.
TEST_F(ThumbnailAheadTest, CancelAndShutdownStopAfterThePictureInHand) {
  WriteAlbum(30);
  for (int i = 0; i < 5; ++i) Write("second/q" + std::to_string(i) + ".jpg", Jpeg(64, 48, i));
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto slow = [&](std::string& jpeg, const ThumbnailPool::Order& order) {
    ++made_;
    released.wait();
    return MakeThumbnail(jpeg, order.source, order.width, -1);
  };
  {
    ThumbnailPool pool(io_, {}, slow);
    ASSERT_TRUE(pool.MakeAhead(Album()));
    ASSERT_TRUE(pool.MakeAhead({Path("second"), Path("second"), false}));
    EXPECT_FALSE(pool.MakeAhead({Path("album") + "//", Path("album"), false}));  // one job per folder
    while (made_ == 0) std::this_thread::yield();
    pool.CancelAhead();
    release.set_value();
    WaitIdle(pool);
    EXPECT_EQ(made_, 1);
    // Cancelled work is not taken for completed: shown again, it is queued again.
    EXPECT_TRUE(pool.MakeAhead({Path("second"), Path("second"), false}));
    WaitIdle(pool);
    EXPECT_EQ(made_, 6);
  }
  made_ = 0;
  std::promise<void> again;
  released = again.get_future().share();
  std::thread releaser;
  {
    ThumbnailPool pool(io_, {}, slow);
    ASSERT_TRUE(pool.MakeAhead(Album()));
    while (made_ == 0) std::this_thread::yield();
    releaser = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      again.set_value();
    });
  }  // the end of the pool waits for the picture in hand only
  releaser.join();
  EXPECT_EQ(made_, 1);
}

// Stored thumbnails appear whole or not at all, and an existing one is kept.
TEST_F(ThumbnailPoolTest, StoredFilesAreWholeAndNeverReplaced) {
  const std::string path = Path("a.jpg.xix.jpg");
  EXPECT_EQ(StoreThumbnailFile(path, "first"), StoreOutcome::kStored);
  EXPECT_EQ(StoreThumbnailFile(path, "second"), StoreOutcome::kPresent);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "first");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~CurrentUmask());
  EXPECT_EQ(StoreThumbnailFile(Path("no/such/folder/b.jpg.xix.jpg"), "x"), StoreOutcome::kFailed);
}

}  // namespace
}  // namespace qh

namespace qh {
namespace {

// The picture is opened confined when the request is checked, and the pool
// reads that descriptor: a name that leads out is refused at the open, and a
// link swapped in for the picture after the open is never read.
TEST_F(ThumbnailPoolTest, APictureIsReadThroughItsConfinedOpenNeverByNameAgain) {
  const std::string picture = Write("album/beach.jpg", Jpeg(1600, 1200, 0));
  const std::string secret = Write("secret.jpg", Jpeg(400, 1600, 0));
  std::filesystem::create_symlink(secret, Path("album/out.jpg"));
  EXPECT_FALSE(OpenPictureInside(Path("album"), Path("album/out.jpg"), false));
  EXPECT_TRUE(OpenPictureInside(Path("album"), Path("album/out.jpg"), true));

  auto opened = std::make_shared<const FileHandle>(OpenPictureInside(Path("album"), picture, false));
  ASSERT_TRUE(*opened);
  std::filesystem::remove(picture);
  std::filesystem::create_symlink(secret, picture);

  ThumbnailPool pool(io_, {});
  std::optional<std::string> result;
  ASSERT_TRUE(pool.Submit({picture, 300, {}, opened}, [&](std::optional<std::string> jpeg) { result = std::move(jpeg); }));
  io_.run();
  ASSERT_TRUE(result);
  int width = 0, height = 0;
  ASSERT_TRUE(ReadJpegSize(*result, width, height));
  EXPECT_EQ(width, 300);
  EXPECT_EQ(height, 225);  // the picture opened, not the secret behind the new link
}

}  // namespace
}  // namespace qh
