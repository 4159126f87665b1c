// An access rule as a value: who may reach a folder. It is read from a stored
// record or made for one user, and never built as record text, so no text a
// client sends can add a field to it.
#pragma once

#include <string>
#include <string_view>

#include "common/records/records.h"

namespace qh {

struct AccessRule {
  bool default_allows = true;  // the answer for anybody the rule does not name
  std::string users;           // names matched as substrings, as stored rules expect
  std::string groups;          // comma-separated group names
  std::string only_user;       // a rule made for one user: that name exactly, ASCII case ignored
  bool guards = false;         // false: nothing protects the path

  // The rule of a stored record (a virtual folder, a plug-in page, ...):
  // {default=deny} or a missing default denies; users and groups reverse it.
  static AccessRule FromRecord(std::string_view record);
  // The rule of a record that always guards its object (a plug-in's menu
  // entry or page, a message board): an empty record denies everybody, as a
  // missing default does.
  static AccessRule OfObject(std::string_view record);
  // Only this user, signed in; nobody when the name is empty.
  static AccessRule OnlyUser(std::string user);
  // Only members of the group.
  static AccessRule OnlyGroup(std::string group);

  // True when the rule names the signed-in user (user_record is his record).
  bool Names(std::string_view user_record, std::string_view user_name) const;
  // The decision for a user who is signed in (or not: empty record).
  bool Allows(std::string_view user_record, std::string_view user_name, bool signed_in) const;
  // The decision for the user a request names, with its password: the record
  // is looked up in users (an empty name is nobody, never a {user=} record).
  bool AllowsRequester(const RecordTable& users, std::string_view user_name,
                       std::string_view password) const;
};

}  // namespace qh
