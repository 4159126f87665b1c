// Values posted by visitors reach the stored user table only as plain values.
#include <gtest/gtest.h>

#include "common/records/record_file.h"
#include "common/records/records.h"
#include "server_harness.h"

namespace qh::test {
namespace {

// Four users, root among them with admin; a posted value must neither add a record nor change
// another user's groups.
TEST(StoredValues, APostedNulOrBraceKeepsEveryUserAndEveryRight) {
  ServerHarness server;
  server.WriteFile("www/done.html", "saved");
  server.WriteFile("settings/user.db.txt",
                   "{user=ann}{password=a}{groups=family}\r\n{user=bob}{password=b}{groups=guest}\r\n"
                   "{user=cid}{password=c}{groups=family}\r\n{user=root}{password=r}{groups=admin}\r\n");
  server.Start();
  // The %00 and %01 bytes in the posted fields are expected to be dropped, so "Bob%00cut" is
  // stored as "Bobcut" and "x%01y" as "xy".
  const std::string body = "database=user&direct=/done.html&user.fullname-1=Bob%00cut&user.icon-1=x%01y";
  const std::string answer = server.Send("POST /usr/prefs HTTP/1.0\r\n" + BasicAuth("bob", "b") +
                                         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(server.Body(answer), "saved") << answer;
  // Another request saves the table again (its sign-in time).
  server.Get("/done.html", BasicAuth("cid", "c"));
  RecordTable users;
  ASSERT_TRUE(LoadRecordList((server.dir() / "settings/user.db.txt").string(), users));
  // Still exactly four records, so the NUL byte neither split a record nor cut off the rest of the
  // file.
  ASSERT_EQ(users.size(), 4u);
  const std::string bob = FindRecord(users, "user", "bob");
  EXPECT_EQ(GetField(bob, "fullname"), "Bobcut");
  EXPECT_EQ(GetField(bob, "icon"), "xy");
  EXPECT_EQ(GetField(FindRecord(users, "user", "root"), "groups"), "admin");
  // The raw file, not only the parsed table, must be free of NUL bytes.
  EXPECT_EQ(server.ReadFile("settings/user.db.txt").find('\0'), std::string::npos);
}

}  // namespace
}  // namespace qh::test
