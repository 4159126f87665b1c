// A bounded map that forgets its least recently used entry when it is full.
//
// Used where outside requests decide what is remembered (sign-in results,
// thumbnails): a flood of new keys pushes out only the oldest entries, never
// the whole cache. Not thread-safe; each cache belongs to one thread or lock.
#pragma once

#include <cstddef>
#include <list>
#include <unordered_map>
#include <utility>

namespace qh {

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class LruCache {
 public:
  // capacity is the most entries kept; at least one.
  explicit LruCache(size_t capacity) : capacity_(capacity ? capacity : 1) {}

  // The value for key, marked as just used; nullptr when absent. The pointer
  // stays valid until the next Put or Erase.
  Value* Find(const Key& key) {
    auto hit = index_.find(key);
    if (hit == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, hit->second);
    return &hit->second->second;
  }

  // Stores or replaces the value for key as the most recently used entry,
  // forgetting the least recently used one when the cache is full.
  void Put(const Key& key, Value value) {
    if (Value* old = Find(key)) {
      *old = std::move(value);
      return;
    }
    if (index_.size() == capacity_) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
    order_.emplace_front(key, std::move(value));
    index_.emplace(key, order_.begin());
  }

  void Erase(const Key& key) {
    auto hit = index_.find(key);
    if (hit == index_.end()) return;
    order_.erase(hit->second);
    index_.erase(hit);
  }

  size_t Size() const { return index_.size(); }
  size_t Capacity() const { return capacity_; }

 private:
  using Entry = std::pair<Key, Value>;
  size_t capacity_;                 // most entries kept
  std::list<Entry> order_;          // most recently used first
  std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;  // key -> entry
};

}  // namespace qh
