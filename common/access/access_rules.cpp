#include "common/access/access_rules.h"

#include "common/access/password.h"

#include <string>

namespace qh {

bool ContainsText(std::string_view text, std::string_view part) {
  return !part.empty() && text.find(part) != std::string_view::npos;
}

bool ContainsAnyItem(std::string_view text, std::string_view list) {
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    if (ContainsText(text, item)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

bool RuleDefaultAllows(std::string_view object_record) {
  return GetField(object_record, "default", "deny") != "deny";
}

bool PasswordMatches(std::string_view user_record, std::string_view password) {
  return VerifyPassword(GetField(user_record, "password"), password);
}

bool IsSignedIn(std::string_view user_record, std::string_view password) {
  return !user_record.empty() && PasswordMatches(user_record, password) &&
         GetField(user_record, "enabled", "enabled") == "enabled" &&
         GetField(user_record, "bounce").empty();
}

bool IsRuleException(std::string_view user_record, std::string_view user_name,
                     std::string_view object_record) {
  return ContainsText(GetField(object_record, "users"), user_name) ||
         ContainsAnyItem(GetField(object_record, "groups"), GetField(user_record, "groups"));
}

bool CheckAccess(std::string_view user_record, std::string_view user_name,
                 std::string_view password, std::string_view object_record) {
  bool allow = RuleDefaultAllows(object_record);
  if (!IsSignedIn(user_record, password)) return allow;
  return IsRuleException(user_record, user_name, object_record) ? !allow : allow;
}

bool CheckUserAccess(std::string_view user_name, std::string_view password,
                     std::string_view object_record, const RecordTable& users) {
  // FindRecord with an empty name would find a stray {user=} record and sign
  // an anonymous visitor in as it.
  std::string user_record = user_name.empty() ? std::string() : FindRecord(users, "user", user_name);
  return CheckAccess(user_record, user_name, password, object_record);
}

bool CheckAddress(std::string_view settings_record, std::string_view address) {
  bool allow = GetField(settings_record, "ipdefault") != "deny";
  return ContainsText(GetField(settings_record, "iplist"), address) ? !allow : allow;
}

}  // namespace qh
