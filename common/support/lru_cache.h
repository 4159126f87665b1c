// A bounded map that forgets its least recently used entry when it is full.
//
// Used where outside requests decide what is remembered (sign-in results,
// thumbnails): a flood of new keys pushes out only the oldest entries, never
// the whole cache. Not thread-safe; each cache belongs to one thread or lock.
//
// A cache may also be bounded in weight (bytes, for values of very different
// sizes): it then forgets old entries until both the count and the weight fit,
// and never keeps a single entry heavier than the whole budget.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <list>
#include <unordered_map>
#include <utility>

namespace qh {

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class LruCache {
 public:
  // The weight of one entry, in the unit of max_weight.
  using Weigh = std::function<size_t(const Key&, const Value&)>;

  // capacity is the most entries kept; at least one.
  explicit LruCache(size_t capacity) : capacity_(capacity ? capacity : 1) {}
  // Also bounded by the total weight that weigh gives the entries.
  LruCache(size_t capacity, size_t max_weight, Weigh weigh)
      : capacity_(capacity ? capacity : 1), max_weight_(max_weight), weigh_(std::move(weigh)) {}

  // The value for key, marked as just used; nullptr when absent. The pointer
  // stays valid until the next Put or Erase.
  Value* Find(const Key& key) {
    auto hit = index_.find(key);
    if (hit == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, hit->second);
    return &hit->second->value;
  }

  // Stores or replaces the value for key as the most recently used entry,
  // forgetting the least recently used ones while the cache is over its
  // bounds. A value heavier than the whole budget is not kept (and the key's
  // old value goes too, so a stale one is never found).
  void Put(const Key& key, Value value) {
    const size_t weight = weigh_ ? weigh_(key, value) : 0;
    Erase(key);
    if (weight > max_weight_) return;
    while (!order_.empty() && (index_.size() == capacity_ || weight_ + weight > max_weight_))
      EraseEntry(std::prev(order_.end()));
    order_.push_front({key, std::move(value), weight});
    index_.emplace(key, order_.begin());
    weight_ += weight;
  }

  void Erase(const Key& key) {
    auto hit = index_.find(key);
    if (hit != index_.end()) EraseEntry(hit->second);
  }

  size_t Size() const { return index_.size(); }
  size_t Capacity() const { return capacity_; }
  // The total weight of the entries kept.
  size_t Weight() const { return weight_; }

 private:
  struct Entry {
    Key key;
    Value value;
    size_t weight = 0;
  };
  using Position = typename std::list<Entry>::iterator;

  void EraseEntry(Position entry) {
    weight_ -= entry->weight;
    index_.erase(entry->key);
    order_.erase(entry);
  }

  size_t capacity_;                 // most entries kept
  size_t max_weight_ = std::numeric_limits<size_t>::max();
  Weigh weigh_;                     // empty: every entry weighs nothing
  size_t weight_ = 0;               // of the entries kept
  std::list<Entry> order_;          // most recently used first
  std::unordered_map<Key, Position, Hash> index_;  // key -> entry
};

}  // namespace qh
