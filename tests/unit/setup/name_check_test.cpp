// The first user's and the host name's local rules, and the name check
// against the zone's name service.
#include "setup/core/name_check.h"

#include "setup/core/first_user.h"
#include "name_service_fixture.h"
#include "setup/core/name_service_requests.h"
#include "support/temp_folder_test.h"

namespace qh::setup::test {
namespace {

// Each row pairs a first user with the language key of its problem, "" when accepted; per these
// rows an email needs an '@' and a '.', neither as its first character.
TEST(FirstUserTest, NamePasswordAndTheEmailRule) {
  const struct {
    FirstUser user;
    std::string problem;
  } cases[] = {
      {{"ann", "pw", "a@b.c"}, ""},
      {{"ann", "pw", "a.b@c"}, ""},   // the '.' need only follow the first character
      {{"ann", "pw", "ab@c.d"}, ""},
      {{"", "pw", "a@b.c"}, "en_enter_first_user"},
      {{"ann", "", "a@b.c"}, "en_enter_first_pass"},
      {{"ann", "pw", "@b.c"}, "en_email_error"},
      {{"ann", "pw", ".a@b"}, "en_email_error"},
      {{"ann", "pw", "ab.c"}, "en_email_error"},
      {{"ann", "pw", "a@bc"}, "en_email_error"},
      {{"ann", "pw", ""}, "en_email_error"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FirstUserProblem(c.user), c.problem) << c.user.name << " / " << c.user.email;
}

// A space and an accented letter pass; each refused ASCII character fails even in the middle of a
// name, and so does the two-byte pound sign.
TEST(HostNameTest, RefusedCharactersAndWhatPasses) {
  for (const char* name : {"ann", "ann smith", "Ann2", "anné"})
    EXPECT_EQ(HostNameProblem(name), "") << name;
  EXPECT_EQ(HostNameProblem(""), "en_no_server_name_error");
  const std::string refused = ".<>@:=-|\\!\"$%^&*()_+~}{[]#;/?,`'";
  for (char c : refused)
    EXPECT_EQ(HostNameProblem(std::string("ab") + c + "cd"), "en_server_format_error") << c;
  EXPECT_EQ(HostNameProblem("ab\xC2\xA3"), "en_server_format_error") << "pound sign";
}

class NameCheckTest : public qh::test::TempFolderTest {};

TEST_F(NameCheckTest, FreeTakenAndUnreachableAgainstTheNameService) {
  LoopbackZone zone(Path("names.db.txt"));
  // Real HTTP requests to the loopback service, each with a 5 s limit.
  Fetcher fetch = RealFetcher(std::chrono::seconds(5));

  NameCheckResult free = CheckHostName(zone.zone(), "ann", fetch);
  EXPECT_EQ(free.verdict, NameVerdict::Free);
  // The full name joins the host with the zone's region, home.test.
  EXPECT_EQ(free.full_name, "ann.home.test");

  // Registers "ann" through the add address with a fresh uid as password, so the next check finds
  // it taken.
  ASSERT_TRUE(fetch(AddNameAddress(zone.zone(), "ann", "OSUnknownVER1PRX", MakeUid(), "a@b.c", "80")).ok);
  EXPECT_EQ(CheckHostName(zone.zone(), "ann", fetch).verdict, NameVerdict::Taken);

  const Zone dead_zone = DeadZone();
  // The dead zone's port refuses connections; the error ends with the address asked, built from
  // its redirect and its region dead.test.
  NameCheckResult dead = CheckHostName(dead_zone, "ann", fetch);
  EXPECT_EQ(dead.verdict, NameVerdict::Unreachable);
  EXPECT_TRUE(dead.error.ends_with(": url=" + dead_zone.redirect + "dbzone.cgi?show=ann&region=dead.test"))
      << dead.error;

  // The local rule still applies: '-' is among the refused characters tested above.
  EXPECT_EQ(CheckHostName(zone.zone(), "a-b", fetch).problem_key, "en_server_format_error");
}

// A body of exactly "Not Set", with or without a trailing CR LF, means free; an empty body, other
// case or an address means taken.
TEST_F(NameCheckTest, OnlyNotSetMeansFree) {
  for (const auto& [body, verdict] : std::vector<std::pair<std::string, NameVerdict>>{
           {"Not Set", NameVerdict::Free},
           {"Not Set\r\n", NameVerdict::Free},
           {"", NameVerdict::Taken},
           {"not set", NameVerdict::Taken},
           {"192.0.2.1", NameVerdict::Taken}}) {
    // A canned answer whatever the address; DeadZone only supplies the zone fields.
    Fetcher answer = [body](const std::string&) { return FetchResult{true, 200, body, ""}; };
    EXPECT_EQ(CheckHostName(DeadZone(), "ann", answer).verdict, verdict) << body;
  }
}

// Each value is percent-encoded, so the '&' and '=' in the email stay inside mail and cannot add a
// port field; ':', '/', '@' and spaces are encoded too.
TEST(NameServiceAddressTest, TypedValuesCannotAddFields) {
  Zone zone = ZoneOf("{redirect=http://ns.test/}{region=home.test}");
  EXPECT_EQ(AddNameAddress(zone, "ann", "OSUnknownVER1PRXhttp://p:3128", "ab12", "x@y.z&port=1",
                           "80"),
            "http://ns.test/dbzone.cgi?add=1&host=ann&domain=home.test"
            "&version=OSUnknownVER1PRXhttp%3A%2F%2Fp%3A3128&pw=ab12&mail=x%40y.z%26port%3D1&port=80");
  EXPECT_EQ(NameCheckAddress(zone, "a b"), "http://ns.test/dbzone.cgi?show=1&host=a%20b&domain=home.test");
  EXPECT_EQ(DeleteNameAddress(zone, DeleteQuery("ann", "home.test", "ab12")),
            "http://ns.test/dbzone.cgi?delete=1&host=ann&domain=home.test&pw=ab12");
}

// 32 lowercase hex digits, and two calls differ.
TEST(UidTest, UnguessableAndAcceptedAsAPassword) {
  const std::string a = MakeUid(), b = MakeUid();
  EXPECT_EQ(a.size(), 32u) << "128 bits";
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
}  // namespace qh::setup::test
