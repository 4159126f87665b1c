/*
 * Builds AccessRule values and decides with them. FromRecord and OfObject read a stored record,
 * while OnlyUser and OnlyGroup make a rule from one name. Allows answers through Names, and
 * AllowsRequester looks the user up and checks the password first.
 */
#include "server/access/access_rule.h"

#include "common/access/access_rules.h"
#include "common/records/records.h"

namespace qh {

AccessRule AccessRule::FromRecord(std::string_view record) {
  AccessRule rule;
  // An empty record guards nothing here. OfObject sets guards afterwards, so the same empty record
  // is judged by its default instead.
  rule.guards = !record.empty();
  rule.default_allows = RuleDefaultAllows(record);
  rule.users = GetField(record, "users");
  rule.groups = GetField(record, "groups");
  return rule;
}

AccessRule AccessRule::OfObject(std::string_view record) {
  AccessRule rule = FromRecord(record);
  rule.guards = true;
  return rule;
}

AccessRule AccessRule::OnlyUser(std::string user) {
  AccessRule rule;
  rule.guards = true;
  rule.default_allows = false;
  rule.only_user = std::move(user);
  return rule;
}

AccessRule AccessRule::OnlyGroup(std::string group) {
  AccessRule rule;
  rule.guards = true;
  rule.default_allows = false;
  rule.groups = std::move(group);
  return rule;
}

bool AccessRule::Names(std::string_view user_record, std::string_view user_name) const {
  // A one-user rule decides by that name alone.
  if (!only_user.empty()) return SameText(only_user, user_name);
  return ContainsText(users, user_name) ||
         ContainsAnyItem(groups, GetField(user_record, "groups"));
}

bool AccessRule::Allows(std::string_view user_record, std::string_view user_name,
                        bool signed_in) const {
  if (!guards) return true;
  if (!signed_in) return default_allows;
  // Naming reverses the default. For example, with default_allows false, a signed-in user listed
  // in users is allowed, and an unlisted one is refused.
  return Names(user_record, user_name) ? !default_allows : default_allows;
}

bool AccessRule::AllowsRequester(const RecordTable& users, std::string_view user_name,
                                 std::string_view password) const {
  // FindRecord with an empty name would find a stray {user=} record and sign
  // an anonymous visitor in as it.
  const std::string record = user_name.empty() ? std::string() : FindRecord(users, "user", user_name);
  return Allows(record, user_name, IsSignedIn(record, password));
}

}  // namespace qh
