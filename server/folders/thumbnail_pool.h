// Thumbnails made off the request thread.
//
// Decoding and scaling a large photo takes tens of milliseconds; on the request
// thread that would hold up every other client. The pool makes thumbnails on a
// few worker threads of its own and posts each result back to the io_context
// that serves requests, so the callback runs where the tables live. The queue
// of waiting jobs is bounded: when it is full Submit refuses at once and the
// caller answers "busy" (503 with Retry-After) rather than queueing without end.
//
// Recent 300- and 600-pixel results are kept in a bounded cache, keyed by the
// picture's path, its size and modification time and the width, so a changed
// picture is made again. The 100-pixel size is stored beside the picture by the
// caller and is not cached here.
#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/support/lru_cache.h"

namespace qh {

class ThumbnailPool {
 public:
  struct Limits {
    size_t threads = 2;          // workers making thumbnails
    size_t queue = 32;           // jobs waiting for a worker; more are refused
    size_t cached = 256;         // 300/600-pixel results kept (about 20 to 60 KB each)
  };
  // Called on the io_context's thread with the JPEG, or nullopt when the
  // picture could not be made into one.
  using Done = std::function<void(std::optional<std::string> jpeg)>;
  // The thumbnail maker; MakeThumbnail outside of tests.
  using Maker = std::function<bool(std::string& jpeg, const std::string& source, int width)>;

  ThumbnailPool(asio::io_context& io, Limits limits);
  ThumbnailPool(asio::io_context& io, Limits limits, Maker maker);
  // Stops the workers after their current jobs; jobs still waiting are dropped
  // and their callbacks never run.
  ~ThumbnailPool();
  ThumbnailPool(const ThumbnailPool&) = delete;
  ThumbnailPool& operator=(const ThumbnailPool&) = delete;

  // Starts making the thumbnail of source at width; done runs later on the
  // io_context, never inside Submit. False when the queue is full: done is then
  // never called.
  bool Submit(const std::string& source, int width, Done done);

 private:
  struct Job {
    std::string source;
    int width = 0;
    std::string cache_key;  // empty when the result is not cached
    Done done;
    // Keeps the io_context running until the result has been posted.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keep_io;
  };
  void Work();
  void Run(Job& job);
  void Finish(Done done, std::optional<std::string> jpeg);

  asio::io_context& io_;         // where results are delivered
  Limits limits_;
  Maker maker_;
  std::mutex mutex_;             // guards everything below
  std::condition_variable wake_; // signals a new job or the stop
  std::deque<Job> queue_;        // jobs waiting for a worker
  bool stopping_ = false;
  LruCache<std::string, std::string> cache_;  // cache key -> JPEG
  std::vector<std::thread> workers_;
};

// The cache key of a thumbnail of the file at source: path, size, modification
// time and width; empty when the file cannot be examined.
std::string ThumbnailCacheKey(const std::string& source, int width);

}  // namespace qh
