/*
 * Splits list fields of records into whole items and tests whether a name is among them: InGroup
 * searches a user record's groups field, and UploadFieldNames searches a folder's upload field,
 * where each item may be the user's name or one of the user's groups.
 */
#include "server/access/upload_right.h"

#include <string>
#include <vector>

#include "common/records/records.h"

namespace qh {

namespace {

// Runs of separators give no empty items, e.g. "alice, -staff" gives "alice" and "staff"; an empty
// list gives no items.
std::vector<std::string_view> Items(std::string_view list) {
  std::vector<std::string_view> items;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find_first_of("-, \t", start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) items.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

}  // namespace

bool InGroup(std::string_view user_record, std::string_view group) {
  const std::string groups = GetField(user_record, "groups");
  for (std::string_view item : Items(groups))
    if (item == group) return true;
  return false;
}

bool UploadFieldNames(std::string_view folder_record, std::string_view user_record, std::string_view user_name) {
  const std::string upload = GetField(folder_record, "upload");
  for (std::string_view item : Items(upload))
    if (SameText(item, user_name) || InGroup(user_record, item)) return true;
  return false;
}

}  // namespace qh
