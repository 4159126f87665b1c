/*
 * Checks the fields typed on the first-user page, and tells whether the user records already hold
 * an administrator.
 */
#include "setup/core/first_user.h"

#include "common/access/access_rules.h"
#include "common/records/record_file.h"
#include "common/records/records.h"

namespace qh::setup {

std::string FirstUserProblem(const FirstUser& user) {
  if (user.name.empty()) return "en_enter_first_user";
  if (user.password.empty()) return "en_enter_first_pass";
  const size_t at = user.email.find('@');
  const size_t dot = user.email.find('.');
  if (at == std::string::npos || at == 0 || dot == std::string::npos || dot == 0)
    return "en_email_error";
  return "";
}

bool HasAdministrator(const std::string& program_folder) {
  RecordTable users;
  LoadRecordList(program_folder + "settings/user.db.txt", users);
  for (const std::string& user : users)
    if (ContainsAnyItem("admin", GetField(user, "groups"))) return true;
  return false;
}

}  // namespace qh::setup
