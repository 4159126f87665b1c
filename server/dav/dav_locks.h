// The WebDAV locks: in memory only, each with its time-out. A resource is
// named by its key, "<folder>/<path>" (see DavTarget::Key); a lock of depth
// infinity covers everything below its resource.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qh {

struct DavLock {
  std::string token;     // "opaquelocktoken:<uuid>"
  std::string resource;  // the key of the locked resource
  std::string href;      // its address, for lockdiscovery's lockroot
  bool infinite = false;
  bool exclusive = true;
  std::string owner;  // the client's owner element, as XML
  long timeout_seconds = 0;
  std::chrono::steady_clock::time_point expires;
};

class LockTable {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  // The longest time a lock lasts, whatever a client asks for, and the time
  // one lasts when the client names none.
  static constexpr long kLongestSeconds = 24 * 3600;
  static constexpr long kDefaultSeconds = 3600;
  // Locks beyond this many are refused: each costs memory until it expires.
  static constexpr size_t kMostLocks = 10000;

  explicit LockTable(Now now = Clock::now) : now_(std::move(now)) {}

  // Adds the lock with a new token unless another lock stands in its way (an
  // exclusive one over, on or below it, or any when it is exclusive); the
  // new lock, or nullptr.
  const DavLock* Add(DavLock lock);
  // The lock with the token covering resource, its time-out renewed; nullptr
  // when there is none.
  const DavLock* Refresh(const std::string& token, const std::string& resource, long seconds);
  // Removes the lock with the token when it covers resource.
  bool Remove(const std::string& token, const std::string& resource);
  // Drops every lock on resource and below it (the resource went away).
  void ForgetTree(const std::string& resource);

  // The locks whose scope takes in resource: on it, or of depth infinity above it.
  std::vector<DavLock> Covering(const std::string& resource);
  // The locks that changing resource's name (creating, deleting, moving it)
  // must present: those covering it or below it, and those on its folder.
  std::vector<DavLock> GuardingName(const std::string& resource);

  // "Second-600", "Infinite", a list of them: the seconds granted.
  static long TimeoutFrom(const std::string& header);

 private:
  void Sweep();
  std::vector<DavLock> Within(const std::string& resource);

  Now now_;
  std::vector<DavLock> locks_;
};

// True when key is resource or lies below it.
bool KeyWithin(const std::string& key, const std::string& resource);
// The key of the folder that holds key (the folder's own key for a top folder).
std::string ParentKey(const std::string& key);

}  // namespace qh
