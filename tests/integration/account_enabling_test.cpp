// A new account may sign in only once "May sign in" is set: the forms say
// so, the users table shows it, and the account is told why it is kept out,
// but only after its password was right.
#include <gtest/gtest.h>

#include "common/access/password.h"
#include "common/records/records.h"
#include "server_harness.h"

namespace qh::test {
namespace {

constexpr std::string_view kNotEnabled = "Your account is not enabled yet";

class AccountEnablingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.WriteFile("content/family/page.html", "family page");
    server.WriteFile("settings/virtual.db.txt", "{virtual=family}{directory=" +
                                                    (server.dir() / "content/family").string() +
                                                    "}{groups=family}{users=}{default=deny}{type=folder}\r\n");
    server.WriteFile("settings/user.db.txt",
                     "{user=root}{password=" + HashPassword("x") + "}{groups=admin}{enabled=enabled}\r\n"
                     "{user=ann}{password=" + HashPassword("Secret") + "}{groups=family}{enabled=disabled}\r\n"
                     "{user=old}{password=" + HashPassword("Old") + "}{groups=family}\r\n");
    server.WriteSettings("{firstrun=done}");
    server.Start();
  }
  static bool Starts(const std::string& answer, std::string_view status) {
    return answer.rfind("HTTP/1.0 " + std::string(status) + " ", 0) == 0;
  }
  std::string Post(const std::string& body) const {
    return server.Send("POST /cmd/defaultform HTTP/1.0\r\n" + root_ + "Content-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  // The body of the users table row of one user.
  std::string TableRow(const std::string& user) const {
    const std::string page = server.Body(server.Get("/cmd/users", root_));
    const size_t at = page.find(">" + user + "</A>");
    if (at == std::string::npos) return {};
    return page.substr(at, page.find("</TR>", at) - at);
  }

  ServerHarness server;
  const std::string root_ = BasicAuth("root", "x");
};

TEST_F(AccountEnablingTest, ADisabledAccountIsToldOnlyAfterItsPasswordWasRight) {
  struct Case {
    const char* path;
    const char* password;
    const char* status;
    bool told;
  };
  for (const Case& c : {Case{"/usr/login", "Secret", "403", true},
                        Case{"/usr/index.html", "secret", "403", true},
                        Case{"/family/page.html", "Secret", "403", true},
                        Case{"/usr/login", "wrong", "401", false},
                        Case{"/family/page.html", "wrong", "401", false}}) {
    SCOPED_TRACE(std::string(c.path) + " " + c.password);
    const std::string answer = server.Get(c.path, BasicAuth("ann", c.password));
    EXPECT_TRUE(Starts(answer, c.status)) << answer.substr(0, 300);
    EXPECT_EQ(answer.find(kNotEnabled) != std::string::npos, c.told);
    EXPECT_EQ(answer.find("family page"), std::string::npos);
  }
  // An account without the field signs in as it always did.
  EXPECT_EQ(server.Body(server.Get("/family/page.html", BasicAuth("old", "Old"))), "family page");
}

TEST_F(AccountEnablingTest, FormsAndTableSayWhetherAnAccountMaySignIn) {
  const std::string form = server.Body(server.Get("/cmd/user-new", root_));
  const size_t field = form.find("user.enabled-");
  ASSERT_NE(field, std::string::npos) << form;
  const size_t note = form.find("Must be Yes before this account can sign in.");
  ASSERT_NE(note, std::string::npos) << form;
  // Beside the field: in its own row.
  EXPECT_EQ(form.find("</TR>", field), form.find("</TR>", note));

  EXPECT_NE(TableRow("ann").find(">No</TD>"), std::string::npos) << TableRow("ann");
  EXPECT_NE(TableRow("root").find(">Yes</TD>"), std::string::npos) << TableRow("root");
  EXPECT_NE(TableRow("old").find(">Yes</TD>"), std::string::npos) << TableRow("old");
}

// The whole round: made through the form with its default, kept out with a
// word why, let in once "May sign in" is set.
TEST_F(AccountEnablingTest, ANewAccountSignsInOnceEnabled) {
  const std::string form = server.Get("/cmd/user-new", root_);
  const std::string marker = "NAME=\"RECORD\" VALUE=\"";
  const size_t at = form.find(marker);
  ASSERT_NE(at, std::string::npos) << form;
  const std::string record = form.substr(at + marker.size(), form.find('"', at + marker.size()) - at - marker.size());
  const std::string n = record.substr(4);
  const std::string fields = "direct=%2Fcmd%2Fusers&DATABASE=user&KEY=user&RECORD=" + record + "&user.user-" + n +
                             "=grandma&user.password-" + n + "=Knit2&user.groups-" + n + "=family";
  // The form's own choice for a new account: not allowed to sign in yet.
  const size_t enabled = form.find("user.enabled-" + n);
  ASSERT_NE(enabled, std::string::npos);
  const std::string select = form.substr(enabled, form.find("</SELECT>", enabled) - enabled);
  EXPECT_NE(select.find("value=\"disabled\"  SELECTED"), std::string::npos) << select;

  ASSERT_TRUE(Starts(Post(fields + "&user.enabled-" + n + "=disabled"), "200"));
  EXPECT_NE(TableRow("grandma").find(">No</TD>"), std::string::npos) << TableRow("grandma");
  const std::string kept = server.Get("/usr/login", BasicAuth("grandma", "Knit2"));
  EXPECT_TRUE(Starts(kept, "403")) << kept.substr(0, 200);
  EXPECT_NE(kept.find(kNotEnabled), std::string::npos);

  const std::string edit = server.Get("/cmd/user-grandma", root_);
  const size_t row_at = edit.find(marker);
  ASSERT_NE(row_at, std::string::npos) << edit;
  const std::string row = edit.substr(row_at + marker.size(), edit.find('"', row_at + marker.size()) - row_at - marker.size());
  ASSERT_TRUE(Starts(Post("direct=%2Fcmd%2Fusers&DATABASE=user&KEY=user&RECORD=" + row + "&user.enabled-" +
                          row.substr(4) + "=enabled"),
                     "200"));
  EXPECT_NE(TableRow("grandma").find(">Yes</TD>"), std::string::npos);
  EXPECT_EQ(server.Body(server.Get("/family/page.html", BasicAuth("grandma", "Knit2"))), "family page");
}

}  // namespace
}  // namespace qh::test
