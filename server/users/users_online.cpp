/*
 * Picks the users whose stored activity time falls inside a recent window.
 */
#include "server/users/users_online.h"

#include "server/users/user_times.h"

namespace qh {

std::vector<std::string> UsersActiveWithin(const RecordTable& users, std::string_view time_field,
                                           int seconds) {
  // Both sides are same-width digit texts, which sort like the times they spell, so plain string
  // comparison orders them.
  const std::string threshold = CompareTime(CurrentTime() - seconds);
  std::vector<std::string> names;
  for (const std::string& record : users) {
    if (GetField(record, time_field) > threshold) names.push_back(GetField(record, "user"));
  }
  return names;
}

}  // namespace qh
