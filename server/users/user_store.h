// The user table (settings/user.db.txt) and the only code that changes it.
// Every change is saved at once; a change whose save fails leaves the table
// as it was and says so. Readers get the table by const reference. Used on
// the request thread only (HTTP pages, FTP sessions and plug-in calls all
// run there).
#pragma once

#include <string>
#include <string_view>

#include "common/records/records.h"

namespace qh {

enum class StoreResult { kSaved, kNotSaved };

class UserStore {
 public:
  explicit UserStore(std::string file) : file_(std::move(file)) {}
  UserStore(const UserStore&) = delete;
  UserStore& operator=(const UserStore&) = delete;

  // Reads the file again; a file that cannot be read leaves the table as it was.
  void Load();
  const RecordTable& table() const { return table_; }
  // The record of the user of that name (letter case ignored); empty when none.
  std::string Find(std::string_view name) const { return FindRecord(table_, "user", name); }

  // Puts the record of the named user in place of the one there, or adds it.
  StoreResult Put(std::string_view name, const std::string& record);
  // Replaces the whole table (the forms editor's post).
  StoreResult Replace(RecordTable table);

 private:
  StoreResult Save(RecordTable next);

  std::string file_;
  RecordTable table_;
};

}  // namespace qh
