#include "server/folders/thumbnail_pool.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio/post.hpp>

#include "common/image/thumbnail.h"

namespace qh {

namespace {

constexpr int kStoredWidth = 100;  // kept on disk beside the picture, not here
constexpr int kWorkerNice = 10;

bool MakeDefault(std::string& jpeg, const std::string& source, int width) {
  return MakeThumbnail(jpeg, source, width, -1);
}

}  // namespace

std::string ThumbnailCacheKey(const std::string& source, int width) {
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) return {};
  return std::to_string(width) + '/' + std::to_string(st.st_size) + '/' +
         std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + '/' +
         std::to_string(st.st_ino) + '/' + source;
}

ThumbnailPool::ThumbnailPool(asio::io_context& io, Limits limits)
    : ThumbnailPool(io, limits, MakeDefault) {}

ThumbnailPool::ThumbnailPool(asio::io_context& io, Limits limits, Maker maker)
    : io_(io), limits_(limits), maker_(std::move(maker)), cache_(limits.cached) {
  const size_t threads = limits_.threads ? limits_.threads : 1;
  for (size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

ThumbnailPool::~ThumbnailPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool ThumbnailPool::Submit(const std::string& source, int width, Done done) {
  std::string key = width == kStoredWidth ? std::string() : ThumbnailCacheKey(source, width);
  std::lock_guard lock(mutex_);
  if (!key.empty()) {
    if (const std::string* hit = cache_.Find(key)) {
      Finish(std::move(done), *hit);
      return true;
    }
  }
  if (queue_.size() >= limits_.queue) return false;
  queue_.push_back({source, width, std::move(key), std::move(done), asio::make_work_guard(io_)});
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
    made = maker_(jpeg, job.source, job.width);
  } catch (...) {
    made = false;
  }
  if (!made) {
    Finish(std::move(job.done), std::nullopt);
    return;
  }
  if (!job.cache_key.empty()) {
    std::lock_guard lock(mutex_);
    cache_.Put(job.cache_key, jpeg);
  }
  Finish(std::move(job.done), std::move(jpeg));
}

void ThumbnailPool::Finish(Done done, std::optional<std::string> jpeg) {
  asio::post(io_, [done = std::move(done), jpeg = std::move(jpeg)]() mutable { done(std::move(jpeg)); });
}

}  // namespace qh
