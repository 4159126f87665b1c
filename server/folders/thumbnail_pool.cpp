#include "server/folders/thumbnail_pool.h"

#include <fcntl.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio/post.hpp>
#include <filesystem>

#include "common/image/thumbnail.h"
#include "server/folders/confined_path.h"
#include "common/records/records.h"
#include "server/folders/thumbnail_store.h"

namespace qh {

namespace {

constexpr int kWorkerNice = 10;
constexpr size_t kRememberedFolders = 1024;  // completed folders kept in mind

bool MakeDefault(std::string& jpeg, const ThumbnailPool::Order& order) {
  return MakeMediaThumbnail(jpeg, order.source, order.width, order.ReadName());
}

size_t CachedBytes(const std::string& key, const std::string& jpeg) { return key.size() + jpeg.size(); }

}  // namespace

std::string StoredFlightKey(const std::string& store) {
  // Requests and the folder listing may spell one folder differently
  // ("a//b/", "a/b"). The file's case is its own: "Case.jpg" and "case.jpg"
  // are two pictures with a thumbnail each.
  const std::filesystem::path path = std::filesystem::path(store).lexically_normal();
  return "store:" + path.parent_path().string() + '/' + path.filename().string();
}

FileHandle OpenPictureInside(const std::string& root, const std::string& source, bool follow_links) {
  const LinkPolicy links = follow_links ? LinkPolicy::kLeadAnywhere : LinkPolicy::kStayInside;
  const std::optional<ConfinedPath> path = ConfinedPath::Below(root, source, links);
  // Non-blocking: a FIFO named like a picture must not hold up the caller.
  return path ? path->Open(O_RDONLY | O_NONBLOCK) : FileHandle();
}

std::string ThumbnailPool::Order::ReadName() const {
  return opened ? "/proc/self/fd/" + std::to_string(opened->get()) : source;
}

std::string ThumbnailCacheKey(const std::string& source, int width, const std::string& read_name) {
  struct stat st {};
  if (::stat((read_name.empty() ? source : read_name).c_str(), &st) != 0) return {};
  return std::to_string(width) + '/' + std::to_string(st.st_size) + '/' +
         std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + '/' +
         std::to_string(st.st_ino) + '/' + source;
}

ThumbnailPool::ThumbnailPool(asio::io_context& io, Limits limits)
    : ThumbnailPool(io, limits, MakeDefault) {}

ThumbnailPool::ThumbnailPool(asio::io_context& io, Limits limits, Maker maker)
    : io_(io),
      limits_(limits),
      maker_(std::move(maker)),
      cache_(limits.cached, limits.cached_bytes, CachedBytes),
      ahead_done_(kRememberedFolders) {
  const size_t threads = limits_.threads ? limits_.threads : 1;
  for (size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
  ahead_worker_ = std::thread([this] { WorkAhead(); });
}

ThumbnailPool::~ThumbnailPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
    ahead_queue_.clear();
  }
  wake_.notify_all();
  wake_ahead_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  ahead_worker_.join();
}

bool ThumbnailPool::Submit(const std::string& source, int width, Done done) {
  return Submit(Order{source, width, {}, nullptr}, std::move(done));
}

bool ThumbnailPool::Submit(Order order, Done done) {
  std::string key = order.width == kStoredThumbnailWidth ? std::string() : ThumbnailCacheKey(order.source, order.width, order.ReadName());
  // A stored thumbnail is the same job whoever asks for it; so is a cached one.
  std::string flight = order.store.empty() ? key : StoredFlightKey(order.store);
  std::lock_guard lock(mutex_);
  if (!key.empty()) {
    if (const std::string* hit = cache_.Find(key)) {
      Finish(std::move(done), *hit);
      return true;
    }
  }
  if (!flight.empty()) {
    auto making = in_flight_.find(flight);
    if (making != in_flight_.end()) {
      making->second.push_back({std::move(done), asio::make_work_guard(io_)});
      return true;
    }
  }
  if (queue_.size() >= limits_.queue) return false;
  if (!flight.empty()) in_flight_[flight];
  queue_.push_back({std::move(order), std::move(key), std::move(flight), std::move(done),
                    asio::make_work_guard(io_)});
  wake_.notify_one();
  return true;
}

void ThumbnailPool::Work() {
  // A worker yields to the request thread: a storm of thumbnails must not
  // slow the small answers. On Linux the nice value is per thread.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkerNice);
  for (;;) {
    std::optional<Job> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job.emplace(std::move(queue_.front()));
      queue_.pop_front();
    }
    Run(*job);
  }
}

void ThumbnailPool::Run(Job& job) {
  std::string jpeg;
  // The maker catches its own errors; a throw here must still not end the worker.
  bool made = false;
  try {
    made = maker_(jpeg, job.order);
  } catch (...) {
    made = false;
  }
  // A folder that cannot be written only costs making it again next time.
  if (made && !job.order.store.empty()) StoreThumbnailFile(job.order.store, jpeg);
  if (made && !job.cache_key.empty()) {
    std::lock_guard lock(mutex_);
    cache_.Put(job.cache_key, jpeg);
  }
  Deliver(job.flight, std::move(job.done), made ? std::optional<std::string>(std::move(jpeg)) : std::nullopt);
}

void ThumbnailPool::Deliver(const std::string& flight, Done done, const std::optional<std::string>& jpeg) {
  std::vector<Waiter> waiters;
  if (!flight.empty()) {
    std::lock_guard lock(mutex_);
    auto making = in_flight_.find(flight);
    if (making != in_flight_.end()) {
      waiters = std::move(making->second);
      in_flight_.erase(making);
    }
  }
  if (done) Finish(std::move(done), jpeg);
  for (Waiter& waiter : waiters) Finish(std::move(waiter.done), jpeg);
}

void ThumbnailPool::Finish(Done done, std::optional<std::string> jpeg) {
  asio::post(io_, [done = std::move(done), jpeg = std::move(jpeg)]() mutable { done(std::move(jpeg)); });
}

}  // namespace qh
