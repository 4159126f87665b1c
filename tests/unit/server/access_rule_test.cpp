// The typed rule decides as the stored rule text always has: the rules the
// pages used to write as record text, and the stored records of menus,
// plug-in pages and message boards, for signed-in users, wrong passwords,
// disabled accounts and visitors.
#include <gtest/gtest.h>

#include "common/access/access_rules.h"
#include "common/messages/message_store.h"
#include "server/access/access_rule.h"

namespace qh {
namespace {

const RecordTable kUsers = {
    "{user=root}{password=pw}{groups=admin}",
    "{user=ann}{password=pw}{groups=family,friends}",
    "{user=joanne}{password=pw}{groups=guest}",
    "{user=off}{password=pw}{groups=admin}{enabled=disabled}",
    "{user=}{password=}{groups=admin}",  // a stray record no visitor may become
};

struct Who {
  const char* name;
  const char* password;
};
const Who kWho[] = {{"root", "pw"}, {"root", "wrong"}, {"ann", "pw"}, {"joanne", "pw"},
                    {"off", "pw"},  {"", ""},          {"nobody", "pw"}};

TEST(AccessRule, DecidesAsTheRecordTextDoes) {
  const std::pair<AccessRule, std::string> typed[] = {
      {AccessRule::OnlyGroup("admin"), "{default=deny}{groups=admin}"},
      {AccessRule::OnlyGroup("admin"), "{groups=admin}{users=}{default=deny}"},
  };
  std::vector<std::pair<AccessRule, std::string>> rules(std::begin(typed), std::end(typed));
  for (const std::string record : {"", "{default=allow}", "{default=deny}{users=ann}",
                                   "{default=allow}{users=ann}", "{default=deny}{groups=family}"})
    rules.emplace_back(AccessRule::OfObject(record), record);
  for (const MessageBoard& board : kMessageBoards)
    rules.emplace_back(AccessRule::OfObject(board.rule), std::string(board.rule));
  for (const auto& [rule, text] : rules)
    for (const Who& who : kWho)
      EXPECT_EQ(rule.AllowsRequester(kUsers, who.name, who.password),
                CheckUserAccess(who.name, who.password, text, kUsers))
          << text << " for " << who.name << "/" << who.password;
}

TEST(AccessRule, AnEmptyObjectRecordDeniesEverybody) {
  for (const Who& who : kWho) EXPECT_FALSE(AccessRule::OfObject("").AllowsRequester(kUsers, who.name, who.password));
  // "ann" is named inside "joanne", as stored rules expect.
  EXPECT_TRUE(AccessRule::OfObject("{default=deny}{users=joanne}").AllowsRequester(kUsers, "ann", "pw"));
}

}  // namespace
}  // namespace qh
