// Thumbnails made off the request thread.
//
// Decoding and scaling a large photo takes tens of milliseconds; on the request
// thread that would hold up every other client. The pool makes thumbnails on a
// few worker threads of its own and posts each result back to the io_context
// that serves requests, so the callback runs where the tables live. The queue
// of waiting jobs is bounded: when it is full Submit refuses at once and the
// caller answers "busy" (503 with Retry-After) rather than queueing without end.
//
// Recent 300- and 600-pixel results are kept in a cache bounded in entries and
// in bytes, keyed by the picture's path, its size and modification time and
// the width, so a changed picture is made again. The 100-pixel size is stored
// beside the picture (the order names the file) and is not cached here.
//
// Making ahead: the 100-pixel thumbnails a folder still lacks can be made
// before anyone asks for them, by one thread of its own at the lowest
// priority, one folder at a time and one picture at a time, so a visitor's own
// requests never queue behind a whole folder. A picture is never made twice at
// once: a request for a thumbnail that is being made (ahead or for another
// request) waits for that result instead of starting a second one.
#pragma once

#include <sys/types.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/support/lru_cache.h"
#include "server/http/reply.h"

namespace qh {

class ThumbnailPool {
 public:
  struct Limits {
    size_t threads = 2;          // workers making thumbnails for requests
    size_t queue = 32;           // jobs waiting for a worker; more are refused
    size_t cached = 256;         // 300/600-pixel results kept (about 20 to 60 KB each) ...
    size_t cached_bytes = 16u << 20;  // ... and their bytes together at most
    size_t ahead_folders = 8;    // folders waiting to have their thumbnails made ahead
  };
  // Called on the io_context's thread with the JPEG, or nullopt when the
  // picture could not be made into one.
  using Done = std::function<void(std::optional<std::string> jpeg)>;
  // The thumbnail maker; MakeThumbnail outside of tests.
  // One thumbnail to make.
  struct Order {
    std::string source;  // the picture's name: its kind, and the keys of the cache and the flights
    int width = 0;
    std::string store;   // where the result is stored before done runs; empty: nowhere
    // The picture as the request opened it, confined to its folder: read
    // through this descriptor, never by name again. Null: read source.
    std::shared_ptr<const FileHandle> opened;
    // The name the maker reads: the opened descriptor's, else source.
    std::string ReadName() const;
  };
  using Maker = std::function<bool(std::string& jpeg, const Order& order)>;

  // A folder whose missing 100-pixel thumbnails are to be made ahead.
  struct AheadFolder {
    std::string folder;  // its pictures are the regular files listed in it
    // The folder a picture must still lie in once its links are resolved,
    // unless follow_links is set.
    std::string root;
    bool follow_links = false;
  };

  ThumbnailPool(asio::io_context& io, Limits limits);
  ThumbnailPool(asio::io_context& io, Limits limits, Maker maker);
  // Stops the workers after their current jobs and the ahead thread after its
  // current picture; jobs still waiting are dropped and their callbacks never run.
  ~ThumbnailPool();
  ThumbnailPool(const ThumbnailPool&) = delete;
  ThumbnailPool& operator=(const ThumbnailPool&) = delete;

  // Starts making the thumbnail of source at width; done runs later on the
  // io_context, never inside Submit. False when the queue is full: done is then
  // never called.
  bool Submit(const std::string& source, int width, Done done);
  // The same; a stored order's file is whole before done runs.
  bool Submit(Order order, Done done);

  // Queues the folder for making its missing 100-pixel thumbnails ahead.
  // False when it is not queued: it is waiting or being worked on already, it
  // was completed and has not changed since, ahead_folders are waiting, or it
  // cannot be read.
  bool MakeAhead(AheadFolder folder);
  // Drops the folders waiting to be made ahead; the folder being worked on
  // stops after its current picture. Nothing is remembered as completed.
  void CancelAhead();
  // True when no folder waits or is being worked on (tests and measurements).
  bool AheadIdle();

 private:
  using IoGuard = asio::executor_work_guard<asio::io_context::executor_type>;
  struct Job {
    Order order;
    std::string cache_key;  // empty when the result is not cached
    std::string flight;     // the in-flight key; empty when others cannot join
    Done done;
    // Keeps the io_context running until the result has been posted.
    std::optional<IoGuard> keep_io;
  };
  // A request that joined a thumbnail already being made.
  struct Waiter {
    Done done;
    std::optional<IoGuard> keep_io;
  };
  // What tells a folder that changed since it was completed.
  struct FolderStamp {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const FolderStamp&) const = default;
  };
  static std::optional<FolderStamp> StampOf(const std::string& folder);

  void Work();
  void Run(Job& job);
  // Hands the result to the job's own callback and to those who joined it.
  void Deliver(const std::string& flight, Done done, const std::optional<std::string>& jpeg);
  void Finish(Done done, std::optional<std::string> jpeg);

  void WorkAhead();
  // Works through one folder until no picture lacks its thumbnail; false when cancelled.
  bool RunAhead(const AheadFolder& folder, std::uint64_t generation);
  // Makes and stores one picture's thumbnail unless it exists or is being made.
  void MakeOneAhead(const AheadFolder& folder, const std::string& name);
  bool AheadCancelled(std::uint64_t generation);

  asio::io_context& io_;         // where results are delivered
  Limits limits_;
  Maker maker_;
  std::mutex mutex_;             // guards everything below
  std::condition_variable wake_; // signals a new job or the stop
  std::deque<Job> queue_;        // jobs waiting for a worker
  // Thumbnails being made (waiting or on a worker), by stored file or cache
  // key, with the requests that wait for the same result.
  std::unordered_map<std::string, std::vector<Waiter>> in_flight_;
  bool stopping_ = false;
  LruCache<std::string, std::string> cache_;  // cache key -> JPEG
  std::vector<std::thread> workers_;

  std::condition_variable wake_ahead_;       // signals a new folder, a cancel or the stop
  std::deque<AheadFolder> ahead_queue_;      // folders waiting, oldest first
  std::string ahead_current_;                // the folder being worked on, or empty
  // Asked for again while being worked on: its last listing may have missed
  // a picture added since, so it is worked on once more.
  bool ahead_current_again_ = false;
  std::uint64_t ahead_generation_ = 0;       // counts cancels
  LruCache<std::string, FolderStamp> ahead_done_;  // completed folders as they then were
  std::thread ahead_worker_;
};

// The in-flight key of a thumbnail stored at store: one for every spelling of the path.
std::string StoredFlightKey(const std::string& store);

// The picture source opened for reading, confined to root (its links followed
// anywhere when follow_links); an empty handle when it cannot be opened or
// leads out. What a thumbnail is made of is read through this, never by name
// after a check.
FileHandle OpenPictureInside(const std::string& root, const std::string& source, bool follow_links);

// The cache key of a thumbnail of the file at source: path, size, modification
// time and width (the file examined through read_name when given); empty when
// the file cannot be examined.
std::string ThumbnailCacheKey(const std::string& source, int width, const std::string& read_name = {});

}  // namespace qh
