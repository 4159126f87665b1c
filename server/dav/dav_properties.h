// The dead properties that clients set with PROPPATCH: kept in a record file
// of the program (var/davprops.txt), never beside the owner's files, and
// read once, then held in memory; every change writes the file whole.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "server/dav/dav_bodies.h"

namespace qh {

class DeadProperties {
 public:
  using Values = std::map<PropertyName, std::string>;  // name: value as XML

  // Bounds on what clients may store: a value, the properties of one
  // resource, and the whole file.
  static constexpr size_t kLongestValue = 64 * 1024;
  static constexpr size_t kMostPerResource = 200;
  static constexpr size_t kLargestStore = 16 * 1024 * 1024;

  enum class Result { kSaved, kTooLarge, kNotSaved };

  explicit DeadProperties(std::string file) : file_(std::move(file)) {}

  // The properties of the resource with this key.
  Values Of(const std::string& key);
  // Applies the changes to the resource all together, or none of them.
  Result Change(const std::string& key, const std::vector<PropertyChange>& changes);
  // A resource and everything below it: moved to, copied to, or forgotten.
  Result MoveTree(const std::string& from, const std::string& to);
  Result CopyTree(const std::string& from, const std::string& to);
  Result ForgetTree(const std::string& key);

 private:
  using Store = std::map<std::string, Values>;
  void Load();
  Result Save(Store next);

  std::string file_;
  bool loaded_ = false;
  Store store_;
};

}  // namespace qh
