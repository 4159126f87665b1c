// The virtual folders as parsed records: read once when the table is loaded
// or replaced, then found by name without reading record text again.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/records/records.h"
#include "server/access/access_rule.h"

namespace qh {

// What a resolved request's folder is, and so which pages answer it.
enum class FolderKind { kPlain, kAlbum, kMusic, kOther, kPlugin };

// The folder kind for a virtual folder's type field.
FolderKind FolderKindOf(std::string_view type);

struct VirtualFolder {
  std::string name;       // as stored in its {virtual=} field
  std::string record;     // the stored record
  FolderKind kind = FolderKind::kPlain;
  AccessRule rule;        // who may reach it
  std::string directory;  // the directory field as stored
  std::string index;      // the index field: the document of the folder itself
  bool follow_links = false;  // {followlinks=yes}: its links may lead outside it

  // The directory as a file name with a trailing '/' (ExpandAppPath).
  std::string Root() const;

 private:
  friend class FolderTable;
  std::string root_;  // expanded when the table was made, if the folder existed then
};

class FolderTable {
 public:
  FolderTable() = default;
  explicit FolderTable(RecordTable records);

  const RecordTable& records() const { return records_; }
  // The first folder holding {virtual=name} (ASCII case ignored); nullptr when none.
  const VirtualFolder* Find(std::string_view name) const;

 private:
  RecordTable records_;
  std::vector<VirtualFolder> folders_;
  std::unordered_map<std::string, size_t> by_name_;  // lower-cased name: index in folders_
};

using FolderTableSnapshot = std::shared_ptr<const FolderTable>;

}  // namespace qh
