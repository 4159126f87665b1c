// The pool's lane for thumbnails made ahead (declared in thumbnail_pool.h).
//
// One thread at the lowest priority walks one folder at a time. It lists the
// folder itself (names only, nothing is read from the files), makes each
// missing 100-pixel thumbnail and stores it as a request would, then lists
// the folder again for pictures that arrived meanwhile. A folder is done when
// a listing finds nothing new; its stamp of that moment is remembered (when
// it is old enough to be trusted), so showing the folder again costs nothing
// until it changes.
#include <dirent.h>
#include <time.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "common/image/thumbnail.h"
#include "common/records/record_file.h"
#include "common/records/records.h"
#include "server/folders/confined_path.h"
#include "server/folders/thumbnail_pool.h"
#include "server/folders/thumbnail_store.h"

namespace qh {

namespace {

// Below the request workers (10): ahead work takes only what nothing else wants.
constexpr int kAheadNice = 19;
// A folder's time proves nothing when the folder changed this recently: the
// file system may give a change right after it the same time (FAT keeps
// times in two-second steps, others in clock ticks).
constexpr std::int64_t kSettledNs = 3'000'000'000;

std::int64_t NowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::string InFolder(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A name that may be a picture whose thumbnail pages ask for: a picture's
// extension, and not itself a thumbnail (a stored one or a temporary one).
bool IsPictureName(const std::string& name) {
  return ThumbnailWidthFor(name, true) == 0 && IsThumbnailSource(name);
}

bool IsDirectory(DIR* dir, const dirent* entry) {
  if (entry->d_type == DT_DIR) return true;
  if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
  struct stat st {};
  return ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// The pictures of folder that have no stored thumbnail beside them, in the
// order the folder lists them, leaving out those already tried. A thumbnail
// counts under the picture's own name, or under a name of another case (as
// earlier versions stored it) when no other picture differs from this one
// only in case (FindThumbnailFile's rule).
std::vector<std::string> PicturesWithoutThumbnail(const std::string& folder,
                                                  const std::unordered_set<std::string>& tried) {
  std::vector<std::string> pictures;
  std::unordered_set<std::string> names, lower_names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return pictures;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (IsPictureName(name) && !tried.contains(name) && !IsDirectory(dir, entry)) pictures.push_back(name);
    lower_names.insert(AsciiLower(name));
    names.insert(std::move(name));
  }
  ::closedir(dir);
  std::unordered_map<std::string, int> pictures_by_lower_name;
  for (const std::string& name : pictures) ++pictures_by_lower_name[AsciiLower(name)];
  std::erase_if(pictures, [&](const std::string& name) {
    const std::string stored = name + std::string(kStoredThumbnailSuffix);
    if (names.contains(stored)) return true;
    return pictures_by_lower_name[AsciiLower(name)] == 1 && lower_names.contains(AsciiLower(stored));
  });
  return pictures;
}

// A name that exists, as a file or a link (a link is never written through).
bool NameTaken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::optional<ThumbnailPool::FolderStamp> ThumbnailPool::StampOf(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return FolderStamp{st.st_dev, st.st_ino,
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

bool ThumbnailPool::MakeAhead(AheadFolder folder) {
  // One spelling per folder, so that a folder is queued once however it was named.
  folder.folder = std::filesystem::path(folder.folder).lexically_normal().string();
  while (folder.folder.size() > 1 && folder.folder.back() == '/') folder.folder.pop_back();
  const std::optional<FolderStamp> stamp = StampOf(folder.folder);
  if (!stamp) return false;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    if (folder.folder == ahead_current_) {
      ahead_current_again_ = true;
      return false;
    }
    for (const AheadFolder& waiting : ahead_queue_)
      if (waiting.folder == folder.folder) return false;
    if (const FolderStamp* done = ahead_done_.Find(folder.folder); done != nullptr && *done == *stamp)
      return false;
    if (ahead_queue_.size() >= limits_.ahead_folders) return false;
    ahead_queue_.push_back(std::move(folder));
  }
  wake_ahead_.notify_one();
  return true;
}

void ThumbnailPool::CancelAhead() {
  std::lock_guard lock(mutex_);
  ahead_queue_.clear();
  ++ahead_generation_;
}

bool ThumbnailPool::AheadIdle() {
  std::lock_guard lock(mutex_);
  return ahead_queue_.empty() && ahead_current_.empty();
}

bool ThumbnailPool::AheadCancelled(std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  return stopping_ || generation != ahead_generation_;
}

void ThumbnailPool::WorkAhead() {
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kAheadNice);
  for (;;) {
    AheadFolder folder;
    std::uint64_t generation = 0;
    {
      std::unique_lock lock(mutex_);
      wake_ahead_.wait(lock, [this] { return stopping_ || !ahead_queue_.empty(); });
      if (stopping_) return;
      folder = std::move(ahead_queue_.front());
      ahead_queue_.pop_front();
      ahead_current_ = folder.folder;
      ahead_current_again_ = false;
      generation = ahead_generation_;
    }
    RunAhead(folder, generation);
    std::lock_guard lock(mutex_);
    if (ahead_current_again_ && !stopping_ && generation == ahead_generation_)
      ahead_queue_.push_front(std::move(folder));
    ahead_current_.clear();
  }
}

bool ThumbnailPool::RunAhead(const AheadFolder& folder, std::uint64_t generation) {
  // Every picture is tried once per visit: one that cannot be made or stored
  // is not tried again and again.
  std::unordered_set<std::string> tried;
  for (;;) {
    // Taken before the listing, so a picture added after it shows as a change.
    const std::optional<FolderStamp> stamp = StampOf(folder.folder);
    if (!stamp) return true;
    const std::vector<std::string> missing = PicturesWithoutThumbnail(folder.folder, tried);
    if (missing.empty()) {
      std::lock_guard lock(mutex_);
      if (stopping_ || generation != ahead_generation_) return false;
      // Remembered only when its time can tell a later change; otherwise the
      // next showing lists it again, which costs one listing.
      if (NowNs() - stamp->modified_ns > kSettledNs) ahead_done_.Put(folder.folder, *stamp);
      return true;
    }
    for (const std::string& name : missing) {
      if (AheadCancelled(generation)) return false;
      tried.insert(name);
      MakeOneAhead(folder, name);
    }
  }
}

void ThumbnailPool::MakeOneAhead(const AheadFolder& folder, const std::string& name) {
  const std::string source = InFolder(folder.folder, name);
  // Named after the picture with its own case, as its album page asks for it.
  const std::string store = InFolder(folder.folder, name + std::string(kStoredThumbnailSuffix));
  // As for a request: neither the picture read nor the thumbnail written may
  // lie behind a link that leads out of the folder. The picture is opened
  // confined and read through that descriptor.
  if (!folder.follow_links && !ResolvesInside(folder.root, store)) return;
  auto opened = std::make_shared<const FileHandle>(OpenPictureInside(folder.root, source, folder.follow_links));
  if (!*opened) return;
  const std::string flight = StoredFlightKey(store);
  {
    std::lock_guard lock(mutex_);
    // A request is making it, or waits for a worker to: that one will store it.
    if (!in_flight_.emplace(flight, std::vector<Waiter>()).second) return;
  }
  std::string jpeg;
  bool made = false;
  if (NameTaken(store)) {
    // A request stored it since the listing; only one that joined needs its bytes.
    made = ReadWholeFile(store, jpeg);
  } else {
    try {
      made = maker_(jpeg, Order{source, kStoredThumbnailWidth, {}, opened});
    } catch (...) {
      made = false;
    }
    if (made) StoreThumbnailFile(store, jpeg);
  }
  // Requests that joined meanwhile get this result; without one they go on
  // as if they had not joined: the stored file answers the next request.
  Deliver(flight, nullptr, made ? std::optional<std::string>(std::move(jpeg)) : std::nullopt);
}

}  // namespace qh
