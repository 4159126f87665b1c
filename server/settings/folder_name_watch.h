// Tells held folders when the name they were opened by may lead elsewhere,
// without a look at the name on every request. Every directory entry the
// kernel reads to resolve the name (each ancestor, and the text of each link
// on the way, as it follows them) is watched with inotify; a change to any of
// them raises the folder's flag. While connections are open the events are
// read on the request thread's event loop, so a change made before a request
// arrives is seen before that request is answered: the kernel queues the
// event when the change is made, so it is ready before the request's bytes
// are even sent. With no connection open the loop does not listen for them
// (a busy ancestor such as a home folder would wake an idle server); those
// that came meanwhile are read at once when the first connection comes.
//
// Files kept open between requests (KeptFiles) are watched the same way, by
// the folders they were opened through: any change to the entry of a name
// on the way, its attributes among them (a chmod), raises the file's flag.
#pragma once

#include <asio.hpp>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace qh {

using RenamedFlag = std::shared_ptr<const std::atomic<bool>>;

class FolderNameWatch {
 public:
  // Watches on io's thread until destroyed; one at a time in a process.
  explicit FolderNameWatch(asio::io_context& io);
  ~FolderNameWatch();
  FolderNameWatch(const FolderNameWatch&) = delete;
  FolderNameWatch& operator=(const FolderNameWatch&) = delete;

  // A flag raised once the way to folder (an absolute name) may have
  // changed; nullptr when no watch runs or the way cannot be watched, and the
  // caller must look at the name itself.
  static RenamedFlag Watch(const std::string& folder);
  // A name looked up in a folder that the caller holds open (any descriptor
  // of a directory).
  struct NameInFolder {
    int folder = -1;
    std::string name;
  };
  // A flag raised once the entry of one of names changes (made, removed,
  // moved, or its attributes changed), or one of their folders is moved or
  // removed; nullptr when no watch runs or one cannot be set.
  static RenamedFlag WatchEntries(const std::vector<NameInFolder>& names);
  // Called when a listener's first connection opens and when its last has
  // gone: the events are read as they come while any listener wants them.
  static void Wanted();
  static void Unwanted();

 private:
  struct Entry {
    std::string name;  // the entry looked up in the watched directory
    std::weak_ptr<std::atomic<bool>> flag;
    std::uint32_t events;  // the inotify events that raise it
  };

  RenamedFlag Add(const std::string& folder);
  RenamedFlag AddEntries(const std::vector<NameInFolder>& names);
  void DropUnused();
  void Listen();
  void StopListening();
  // Reads what is queued, without waiting.
  void Drain();
  void ReadEvents();
  void Take(const char* events, std::size_t size);
  // Raises the entries of wd that any of events concern.
  void RaiseAll(int wd, std::uint32_t events);
  void RaiseEverything();

  int fd_ = -1;
  asio::posix::stream_descriptor events_;  // fd_ while the loop listens for it
  int wanted_ = 0;
  std::unique_ptr<char[]> room_;
  std::mutex mutex_;  // guards by_watch_: folders may be opened off the request thread
  std::unordered_map<int, std::vector<Entry>> by_watch_;
};

}  // namespace qh
