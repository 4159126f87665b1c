/*
 * Keeps WebDAV locks in a vector in memory, each expiring at a steady-clock time. Add, Refresh,
 * Remove and Covering first sweep out expired locks; GuardingName sweeps through Covering, while
 * Within and ForgetTree do not. Scope is decided by KeyWithin on keys: a lock covers its own key
 * and, at depth infinity, every key below it. Tokens are random version 4 UUIDs drawn from
 * libsodium. Add and Refresh hand back pointers into the vector, which the next addition or
 * removal can invalidate.
 */
#include "server/dav/dav_locks.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>

namespace qh {

namespace {

std::string NewToken() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  // Sets the version nibble to 4 and the two variant bits to 10, as a version 4 UUID requires.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // a version 4 UUID
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  // 32 hex digits, 4 dashes and the terminating zero.
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return std::string("opaquelocktoken:") + text;
}

// Two shared locks can coexist; any pair involving an exclusive lock conflicts.
bool Conflicts(const DavLock& held, const DavLock& wanted) {
  return held.exclusive || wanted.exclusive;
}

}  // namespace

// The slash test keeps "f/a/b" within "f/a" but not "f/ab".
bool KeyWithin(const std::string& key, const std::string& resource) {
  return key == resource ||
         (key.size() > resource.size() && key.compare(0, resource.size(), resource) == 0 &&
          key[resource.size()] == '/');
}

// "f/a/b" gives "f/a"; a key with no slash gives itself back.
std::string ParentKey(const std::string& key) {
  const size_t slash = key.rfind('/');
  return slash == std::string::npos ? key : key.substr(0, slash);
}

void LockTable::Sweep() {
  const auto now = now_();
  std::erase_if(locks_, [now](const DavLock& lock) { return lock.expires <= now; });
}

const DavLock* LockTable::Add(DavLock lock) {
  Sweep();
  // Counted after the sweep, so expired locks do not use up room.
  if (locks_.size() >= kMostLocks) return nullptr;
  for (const DavLock& held : Covering(lock.resource))
    if (Conflicts(held, lock)) return nullptr;
  // Only a depth-infinity lock must also respect locks below its resource; a depth-zero one checks
  // only the covering locks above.
  if (lock.infinite)
    for (const DavLock& held : Within(lock.resource))
      if (Conflicts(held, lock)) return nullptr;
  lock.token = NewToken();
  lock.expires = now_() + std::chrono::seconds(lock.timeout_seconds);
  locks_.push_back(std::move(lock));
  return &locks_.back();
}

const DavLock* LockTable::Refresh(const std::string& token, const std::string& resource, long seconds) {
  Sweep();
  for (DavLock& lock : locks_) {
    if (lock.token != token) continue;
    // A token found on a lock that does not cover resource ends the search. For example, a depth-0
    // lock on "f/a" refreshed for "f/a/b" gives nullptr.
    if (!KeyWithin(resource, lock.resource) || (!lock.infinite && resource != lock.resource)) return nullptr;
    lock.timeout_seconds = seconds;
    lock.expires = now_() + std::chrono::seconds(seconds);
    return &lock;
  }
  return nullptr;
}

bool LockTable::Remove(const std::string& token, const std::string& resource) {
  Sweep();
  const auto found = std::find_if(locks_.begin(), locks_.end(), [&](const DavLock& lock) {
    // Uses the same covering rule as Refresh: the lock's own key, or a key below it when the lock
    // is of depth infinity.
    return lock.token == token &&
           (resource == lock.resource || (lock.infinite && KeyWithin(resource, lock.resource)));
  });
  if (found == locks_.end()) return false;
  locks_.erase(found);
  return true;
}

void LockTable::ForgetTree(const std::string& resource) {
  // Removes locks at or below resource, expired or not.
  std::erase_if(locks_, [&](const DavLock& lock) { return KeyWithin(lock.resource, resource); });
}

std::vector<DavLock> LockTable::Covering(const std::string& resource) {
  Sweep();
  std::vector<DavLock> out;
  for (const DavLock& lock : locks_)
    if (lock.resource == resource || (lock.infinite && KeyWithin(resource, lock.resource)))
      out.push_back(lock);
  return out;
}

std::vector<DavLock> LockTable::Within(const std::string& resource) {
  std::vector<DavLock> out;
  for (const DavLock& lock : locks_)
    if (KeyWithin(lock.resource, resource)) out.push_back(lock);
  return out;
}

std::vector<DavLock> LockTable::GuardingName(const std::string& resource) {
  std::vector<DavLock> out = Covering(resource);
  for (DavLock& lock : Within(resource))
    if (lock.resource != resource) out.push_back(std::move(lock));
  const std::string parent = ParentKey(resource);
  // Depth-infinity locks on the parent are already covering; only depth-zero ones are added here.
  // For "f/a/b" these are the depth-zero locks on "f/a".
  if (parent != resource)
    for (const DavLock& lock : locks_)
      if (lock.resource == parent && !lock.infinite) out.push_back(lock);
  return out;
}

long LockTable::TimeoutFrom(const std::string& header) {
  // The first choice the server can grant; an unreadable one leaves the default.
  size_t at = 0;
  while (at < header.size()) {
    size_t end = header.find(',', at);
    if (end == std::string::npos) end = header.size();
    std::string item = header.substr(at, end - at);
    item.erase(0, item.find_first_not_of(" \t"));
    if (item.rfind("Infinite", 0) == 0) return kLongestSeconds;
    if (item.rfind("Second-", 0) == 0) {
      long seconds = 0;
      size_t digits = 7;
      // Parsing stops once the value reaches kLongestSeconds, so no long digit run can overflow.
      // "Second-999999" stops at 99999 and is clamped to 86400, and "Second-0" becomes 1.
      while (digits < item.size() && item[digits] >= '0' && item[digits] <= '9' && seconds < kLongestSeconds)
        seconds = seconds * 10 + (item[digits++] - '0');
      // "Second-" with no digits falls through to the next item; "Extra, Second-600" gives 600.
      if (digits > 7) return std::clamp(seconds, 1L, kLongestSeconds);
    }
    // Steps past the comma. After the last item this moves past the end and ends the loop.
    at = end + 1;
  }
  return kDefaultSeconds;
}

}  // namespace qh
