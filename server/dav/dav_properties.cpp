/*
 * Holds dead properties as a map from resource key to property name and XML value. The map is read
 * lazily from a record file, one line per property with percent-encoded fields. Each change builds
 * a new map from the current one, writes the whole file atomically, and only then replaces the map
 * in memory. A refused or failed write therefore leaves the previous properties in force. The tree
 * operations use KeyWithin, so a key and everything below it move, copy or go together.
 */
#include "server/dav/dav_properties.h"

#include "common/records/record_file.h"
#include "common/records/records.h"
#include "server/dav/dav_locks.h"

namespace qh {

namespace {

// Field values may hold anything but the record syntax and line ends.
std::string Encoded(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes, '%' and the braces of the field syntax become %XX in uppercase hex: '{' gives
    // "%7B" and a line feed gives "%0A".
    if (byte < 0x20 || c == '%' || c == '{' || c == '}') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string Decoded(std::string_view text) {
  // Works for digits and, by setting the 0x20 bit, for either case of the letters a to f.
  auto hex = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' is decoded only when two characters follow it; a trailing one is kept as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Renamed(const std::string& key, const std::string& from, const std::string& to) {
  // Callers pass only keys within from. For example, "f/a/x" from "f/a" to "g/b" gives "g/b/x".
  return to + key.substr(from.size());
}

}  // namespace

void DeadProperties::Load() {
  if (loaded_) return;
  // Set before reading, so a missing or unreadable file is not tried again and the store stays
  // empty.
  loaded_ = true;
  RecordTable lines;
  if (!LoadRecordList(file_, lines)) return;
  for (const std::string& line : lines) {
    const std::string key = Decoded(GetField(line, "resource"));
    if (key.empty()) continue;
    store_[key][{Decoded(GetField(line, "ns")), Decoded(GetField(line, "name"))}] =
        Decoded(GetField(line, "value"));
  }
}

DeadProperties::Result DeadProperties::Save(Store next) {
  std::string text;
  for (const auto& [key, values] : next)
    for (const auto& [name, value] : values)
      text += "{resource=" + Encoded(key) + "}{ns=" + Encoded(name.ns) + "}{name=" + Encoded(name.name) +
              "}{value=" + Encoded(value) + "}\r\n";
  // Checked on the encoded text, before writing; the store in memory is left unchanged.
  if (text.size() > kLargestStore) return Result::kTooLarge;
  if (!WriteFileAtomically(file_, text)) return Result::kNotSaved;
  store_ = std::move(next);
  return Result::kSaved;
}

DeadProperties::Values DeadProperties::Of(const std::string& key) {
  Load();
  const auto found = store_.find(key);
  return found == store_.end() ? Values() : found->second;
}

DeadProperties::Result DeadProperties::Change(const std::string& key, const std::vector<PropertyChange>& changes) {
  Load();
  Store next = store_;
  Values& values = next[key];
  for (const PropertyChange& change : changes) {
    if (change.remove) {
      // Removing a name that is not there is a no-op.
      values.erase(change.name);
      continue;
    }
    // Returning here applies none of the changes, because only the copy was touched.
    if (change.value.size() > kLongestValue) return Result::kTooLarge;
    values[change.name] = change.value;
  }
  if (values.size() > kMostPerResource) return Result::kTooLarge;
  // next[key] created an entry even for a resource with nothing left, so an empty one is dropped.
  if (values.empty()) next.erase(key);
  return Save(std::move(next));
}

DeadProperties::Result DeadProperties::MoveTree(const std::string& from, const std::string& to) {
  Load();
  Store next;
  for (auto& [key, values] : store_) {
    // Entries at or below the destination are dropped first, then entries under from are renamed
    // onto it.
    if (KeyWithin(key, to)) continue;  // whatever stood at the destination is replaced
    next[KeyWithin(key, from) ? Renamed(key, from, to) : key] = values;
  }
  // An unchanged map is not written again.
  return next == store_ ? Result::kSaved : Save(std::move(next));
}

DeadProperties::Result DeadProperties::CopyTree(const std::string& from, const std::string& to) {
  Load();
  Store next;
  // Two passes: the first clears the destination tree, and the second adds copies of the source
  // while keeping the originals.
  for (auto& [key, values] : store_)
    if (!KeyWithin(key, to)) next[key] = values;
  for (auto& [key, values] : store_)
    if (KeyWithin(key, from)) next[Renamed(key, from, to)] = values;
  return next == store_ ? Result::kSaved : Save(std::move(next));
}

DeadProperties::Result DeadProperties::ForgetTree(const std::string& key) {
  Load();
  Store next;
  for (auto& [stored, values] : store_)
    if (!KeyWithin(stored, key)) next[stored] = values;
  return next == store_ ? Result::kSaved : Save(std::move(next));
}

}  // namespace qh
