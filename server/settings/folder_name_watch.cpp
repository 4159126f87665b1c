#include "server/settings/folder_name_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <optional>
#include <utility>

namespace qh {

namespace {

// Changes to an entry that can make a name resolve elsewhere.
constexpr uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// A watched directory itself gone or moved.
constexpr uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;
// What a held folder's name is judged by.
constexpr uint32_t kFolderEvents = kNameEvents | kSelfEvents;
// What a kept file is judged by: also any change of attributes (a chmod of
// the file or of a folder on the way), which can change who may read it.
constexpr uint32_t kFileEvents = kFolderEvents | IN_ATTRIB;
// IN_ONLYDIR: only directories are watched, so a directory swapped for a
// file in the moment between the walk and the watch is refused, not
// watched. IN_MASK_ADD: a directory watched for a folder and for a file
// keeps the events of both.
constexpr uint32_t kAddFlags = IN_ONLYDIR | IN_MASK_ADD;
// The kernel's own bound on links followed in one resolution.
constexpr int kMaxLinks = 40;
constexpr std::size_t kEventRoom = 16 * (sizeof(inotify_event) + NAME_MAX + 1);

std::mutex current_mutex;
FolderNameWatch* current = nullptr;

struct Lookup {
  std::string directory;  // a real path: no links in it
  std::string name;
  bool operator==(const Lookup&) const = default;
};

std::string Joined(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

std::string ParentOf(const std::string& directory) {
  const std::size_t slash = directory.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : directory.substr(0, slash);
}

// Pushes the parts of path onto parts so that the first is taken first.
void PushParts(std::vector<std::string>& parts, const std::string& path) {
  std::vector<std::string> in_order;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    if (slash > at) in_order.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  parts.insert(parts.end(), in_order.rbegin(), in_order.rend());
}

std::optional<std::string> LinkText(const std::string& path) {
  char text[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof text) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(n));
}

// Every (directory, name) the kernel reads to resolve path, following links
// as it does; nothing when path is not absolute or does not resolve.
std::optional<std::vector<Lookup>> LookupsOf(const std::string& path) {
  if (path.empty() || path[0] != '/') return std::nullopt;
  std::vector<Lookup> lookups;
  std::vector<std::string> parts;
  PushParts(parts, path);
  std::string directory = "/";
  int links = 0;
  while (!parts.empty()) {
    const std::string part = std::move(parts.back());
    parts.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      directory = ParentOf(directory);
      continue;
    }
    lookups.push_back({directory, part});
    const std::string next = Joined(directory, part);
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0) return std::nullopt;
    if (!S_ISLNK(st.st_mode)) {
      directory = next;
      continue;
    }
    const auto text = LinkText(next);
    if (!text || ++links > kMaxLinks) return std::nullopt;
    if ((*text)[0] == '/') directory = "/";
    PushParts(parts, *text);
  }
  return lookups;
}

}  // namespace

FolderNameWatch::FolderNameWatch(asio::io_context& io)
    : events_(io), room_(std::make_unique<char[]>(kEventRoom)) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;  // no watch: held folders look at their names themselves
  std::lock_guard lock(current_mutex);
  current = this;
}

FolderNameWatch::~FolderNameWatch() {
  {
    std::lock_guard lock(current_mutex);
    if (current == this) current = nullptr;
  }
  // Folders still held can no longer be told: they judge their names afresh.
  {
    std::lock_guard lock(mutex_);
    RaiseEverything();
  }
  StopListening();
  if (fd_ >= 0) ::close(fd_);
}

void FolderNameWatch::Wanted() {
  std::lock_guard lock(current_mutex);
  if (current && ++current->wanted_ == 1) current->Listen();
}

void FolderNameWatch::Unwanted() {
  std::lock_guard lock(current_mutex);
  if (current && current->wanted_ > 0 && --current->wanted_ == 0) current->StopListening();
}

void FolderNameWatch::Listen() {
  Drain();
  asio::error_code ec;
  events_.assign(fd_, ec);
  if (ec) {
    std::lock_guard lock(mutex_);
    RaiseEverything();
    return;
  }
  ReadEvents();
}

void FolderNameWatch::StopListening() {
  if (!events_.is_open()) return;
  events_.release();  // fd_ stays open: the watches live on in it
}

void FolderNameWatch::Drain() {
  for (;;) {
    const ssize_t n = ::read(fd_, room_.get(), kEventRoom);
    if (n <= 0) return;
    Take(room_.get(), static_cast<std::size_t>(n));
  }
}

RenamedFlag FolderNameWatch::Watch(const std::string& folder) {
  std::lock_guard lock(current_mutex);
  return current ? current->Add(folder) : nullptr;
}

RenamedFlag FolderNameWatch::WatchEntries(const std::vector<NameInFolder>& names) {
  std::lock_guard lock(current_mutex);
  return current ? current->AddEntries(names) : nullptr;
}

// The way is walked, watched, and walked again: a change made while the
// watches were being set up would leave one unwatched, so the two walks must agree.
RenamedFlag FolderNameWatch::Add(const std::string& folder) {
  const auto lookups = LookupsOf(folder);
  if (!lookups) return nullptr;
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mutex_);
  DropUnused();
  for (const Lookup& lookup : *lookups) {
    const int wd = ::inotify_add_watch(fd_, lookup.directory.c_str(), kFolderEvents | kAddFlags);
    // Out of watches: this folder is looked at by name instead.
    if (wd < 0) return nullptr;
    by_watch_[wd].push_back({lookup.name, flag, kFolderEvents});
  }
  if (LookupsOf(folder) != lookups) return nullptr;
  return flag;
}

// Each folder is watched through its descriptor, so the very directory
// held is watched, whatever its name leads to by now.
RenamedFlag FolderNameWatch::AddEntries(const std::vector<NameInFolder>& names) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mutex_);
  DropUnused();
  for (const NameInFolder& name : names) {
    const std::string folder = "/proc/self/fd/" + std::to_string(name.folder);
    const int wd = ::inotify_add_watch(fd_, folder.c_str(), kFileEvents | kAddFlags);
    if (wd < 0) return nullptr;
    by_watch_[wd].push_back({name.name, flag, kFileEvents});
  }
  return flag;
}

// Entries of folders no longer held go, and watches left with none.
void FolderNameWatch::DropUnused() {
  for (auto it = by_watch_.begin(); it != by_watch_.end();) {
    auto& entries = it->second;
    std::erase_if(entries, [](const Entry& entry) { return entry.flag.expired(); });
    if (!entries.empty()) {
      ++it;
      continue;
    }
    ::inotify_rm_watch(fd_, it->first);
    it = by_watch_.erase(it);
  }
}

void FolderNameWatch::ReadEvents() {
  events_.async_read_some(asio::buffer(room_.get(), kEventRoom),
                          [this](const asio::error_code& ec, std::size_t n) {
                            if (ec == asio::error::operation_aborted) return;
                            if (ec) {
                              std::lock_guard lock(mutex_);
                              RaiseEverything();
                              return;
                            }
                            Take(room_.get(), n);
                            // A full room may have left events queued: they
                            // are taken now, before any request that follows.
                            if (n + sizeof(inotify_event) + NAME_MAX + 1 > kEventRoom) Drain();
                            ReadEvents();
                          });
}

void FolderNameWatch::Take(const char* events, std::size_t size) {
  std::lock_guard lock(mutex_);
  for (std::size_t at = 0; at + sizeof(inotify_event) <= size;) {
    inotify_event event;
    std::memcpy(&event, events + at, sizeof event);
    const char* name = events + at + sizeof(inotify_event);
    at += sizeof(inotify_event) + event.len;
    if (event.mask & IN_Q_OVERFLOW) {
      RaiseEverything();
      continue;
    }
    // The watched directory's own change (it moved, went, or its attributes
    // changed) concerns every name looked up in it.
    if (event.len == 0) {
      RaiseAll(event.wd, event.mask);
      if (event.mask & IN_IGNORED) by_watch_.erase(event.wd);
      continue;
    }
    const auto found = by_watch_.find(event.wd);
    if (found == by_watch_.end()) continue;
    const std::string_view changed(name, ::strnlen(name, event.len));
    for (const Entry& entry : found->second)
      if (entry.name == changed && (entry.events & event.mask))
        if (auto flag = entry.flag.lock()) flag->store(true, std::memory_order_relaxed);
  }
}

void FolderNameWatch::RaiseAll(int wd, std::uint32_t events) {
  const auto found = by_watch_.find(wd);
  if (found == by_watch_.end()) return;
  for (const Entry& entry : found->second)
    if (entry.events & events)
      if (auto flag = entry.flag.lock()) flag->store(true, std::memory_order_relaxed);
}

void FolderNameWatch::RaiseEverything() {
  for (const auto& [wd, entries] : by_watch_) RaiseAll(wd, ~std::uint32_t{0});
}

}  // namespace qh
