/*
 * Each change is made on a copy of the table, written to the file, and kept in memory only once
 * that write succeeds.
 */
#include "server/users/user_store.h"

#include "common/records/record_file.h"

namespace qh {

void UserStore::Load() { LoadRecordList(file_, table_); }

StoreResult UserStore::Save(RecordTable next) {
  if (!SaveRecordList(file_, next)) return StoreResult::kNotSaved;
  table_ = std::move(next);
  return StoreResult::kSaved;
}

StoreResult UserStore::Put(std::string_view name, const std::string& record) {
  // The copy is what keeps the live table untouched when the save fails.
  RecordTable next = table_;
  PutRecord(next, "user", name, record);
  return Save(std::move(next));
}

StoreResult UserStore::Replace(RecordTable table) { return Save(std::move(table)); }

}  // namespace qh
