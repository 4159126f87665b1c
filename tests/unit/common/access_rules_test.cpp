#include "common/access/access_rules.h"

#include <gtest/gtest.h>

#include <ostream>

namespace qh {
namespace {

const RecordTable kUsers = {
    "{user=ann}{password=Secret}{groups=family}",
    "{user=bob}{password=pw}{groups=family}{enabled=disabled}",
    "{user=cat}{password=pw}{groups=family}{bounce=nexttime}",
    "{user=dan}{password=pw}{groups=}",
    "{user=eve}{password=pw}{groups=family,friends}",
    "{user=fay}{password=pw}{groups=fam}",
    "{user=gus}{password=pw}{groups=guest}",
    "{user=hal}{password=pw}{groups=family}{enabled=Enabled}",
    "{user=}{password=}{groups=admin}",
};

constexpr const char* kFamily = "{default=deny}{groups=admin-family}";
constexpr const char* kPublic = "{default=allow}{groups=guest}";

struct AccessCase {
  const char* name;
  const char* password;
  const char* rule;
  bool allowed;
};

void PrintTo(const AccessCase& c, std::ostream* os) {
  *os << "'" << c.name << "'/'" << c.password << "' " << c.rule;
}

class CheckUserAccessCases : public ::testing::TestWithParam<AccessCase> {};

TEST_P(CheckUserAccessCases, AnswersAsTheRuleSays) {
  const AccessCase& c = GetParam();
  EXPECT_EQ(CheckUserAccess(c.name, c.password, c.rule, kUsers), c.allowed)
      << "user '" << c.name << "' password '" << c.password << "' rule " << c.rule;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CheckUserAccessCases,
    ::testing::Values(
        // Defaults: a record without rule fields denies; only exact "deny" denies.
        AccessCase{"", "", "", false}, AccessCase{"ann", "Secret", "", false},
        AccessCase{"", "", "{default=allow}", true}, AccessCase{"", "", "{default=Deny}", true},
        AccessCase{"zed", "pw", kFamily, false}, AccessCase{"zed", "pw", kPublic, true},
        // Group and user exceptions reverse the default.
        AccessCase{"ann", "Secret", kFamily, true},
        AccessCase{"ann", "Secret", "{default=allow}{groups=family}", false},
        AccessCase{"gus", "pw", kPublic, false}, AccessCase{"", "", kPublic, true},
        AccessCase{"eve", "pw", "{default=deny}{groups=admin-friends}", true},
        AccessCase{"ann", "Secret", "{groups=}{users=ann}{default=deny}", true},
        AccessCase{"ann", "Secret", "{default=allow}{users=ann}", false},
        // Password case is ignored; the name is found without case but must
        // occur in `users` as written.
        AccessCase{"ann", "sECRET", kFamily, true}, AccessCase{"ANN", "Secret", kFamily, true},
        AccessCase{"ANN", "Secret", "{groups=}{users=ann}{default=deny}", false},
        // Not signed in: the default applies.
        AccessCase{"ann", "wrong", kFamily, false}, AccessCase{"ann", "wrong", kPublic, true},
        AccessCase{"ann", "", kFamily, false}, AccessCase{"bob", "pw", kFamily, false},
        AccessCase{"bob", "pw", kPublic, true}, AccessCase{"cat", "pw", kFamily, false},
        AccessCase{"cat", "pw", kPublic, true}, AccessCase{"hal", "pw", kFamily, false},
        // Substring matching of the lists, as stored rules expect.
        AccessCase{"ann", "Secret", "{default=deny}{users=joanne}", true},
        AccessCase{"fay", "pw", kFamily, true},
        AccessCase{"dan", "pw", kFamily, false},
        AccessCase{"dan", "pw", "{default=deny}{groups=,}", false},
        // An anonymous visitor is never the stray record with an empty name.
        AccessCase{"", "", "{default=deny}{groups=admin}", false}));

TEST(CheckAccess, EmptyUserRecordGetsTheDefaultWhateverItsNameSays) {
  EXPECT_FALSE(CheckAccess("", "ann", "", "{default=deny}{users=ann}"));
  EXPECT_TRUE(CheckAccess("", "ann", "", "{default=allow}{users=ann}"));
}

TEST(SignedIn, NeedsPasswordEnabledAndNoBounce) {
  EXPECT_TRUE(IsSignedIn("{user=a}{password=X}", "x"));
  EXPECT_TRUE(IsSignedIn("{user=a}{password=X}{enabled=enabled}{bounce=}", "X"));
  EXPECT_FALSE(IsSignedIn("", ""));
  EXPECT_FALSE(IsSignedIn("{user=a}{password=X}{bounce=nexttime}", "X"));
  EXPECT_TRUE(PasswordMatches("{user=a}{password=X}{bounce=nexttime}", "x"));
  EXPECT_FALSE(IsSignedIn("{user=a}{password=X}{enabled=no}", "X"));
}

TEST(ContainsAnyItem, TakesCommaItemsAndIgnoresEmptyOnes) {
  struct {
    const char* text;
    const char* list;
    bool hit;
  } cases[] = {
      {"admin-family", "", false},       {"admin-family", ",", false},
      {"admin-family", "guest", false},  {"admin-family", "guest,fam", true},
      {"admin-family", ",,family", true}, {"", "family", false},
      {"admin", "Admin", false},         {"admin-family", "friends,", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ContainsAnyItem(c.text, c.list), c.hit) << c.text << " / " << c.list;
  EXPECT_FALSE(ContainsText("abc", ""));
  EXPECT_TRUE(ContainsText("abc", "bc"));
}

// Items match whole: an address names itself alone, a network is written as
// the leading part of its addresses ending in '.'.
TEST(CheckAddress, ListReversesTheDefaultForWholeItems) {
  struct {
    const char* settings;
    const char* address;
    bool allowed;
  } cases[] = {
      {"{const=serverconf}", "10.0.0.1", true},
      {"{ipdefault=allow}{iplist=}", "192.168.1.10", true},
      {"{ipdefault=deny}{iplist=192.168.1.10}", "192.168.1.10", true},
      {"{ipdefault=deny}{iplist=192.168.1.10}", "192.168.1.1", false},
      {"{ipdefault=deny}{iplist=127.0.0.10}", "127.0.0.1", false},
      {"{ipdefault=deny}{iplist=192.168.1.10}", "10.0.0.1", false},
      {"{ipdefault=deny}{iplist=10.0.0.1}", "110.0.0.1", false},
      {"{ipdefault=allow}{iplist=10.0.0.1 10.0.0.2}", "10.0.0.2", false},
      {"{ipdefault=deny}{iplist=10.0.0.1;10.0.0.2, 10.0.0.3}", "10.0.0.3", true},
      // Without a separator two addresses are one item that names nobody.
      {"{ipdefault=deny}{iplist=127.0.0.1192.168.1.7}", "192.168.1.7", false},
      // Networks: the item ends in '.'.
      {"{ipdefault=deny}{iplist=192.168.1.}", "192.168.1.77", true},
      {"{ipdefault=deny}{iplist=192.168.1.}", "192.168.10.1", false},
      {"{ipdefault=deny}{iplist=192.168.1}", "192.168.1.7", false},
      {"{ipdefault=deny}{iplist=10.}", "10.200.0.1", true},
      {"{ipdefault=deny}{iplist=1.}", "11.1.1.1", false},
      {"{ipdefault=Deny}", "10.0.0.1", true},
      {"{ipdefault=deny}{iplist=10.0.0.1}", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckAddress(c.settings, c.address), c.allowed) << c.settings << " " << c.address;
}

// IPv6 clients are matched by value against the list's IPv6 items, never by
// text, so stored IPv4 lists stay as they were and "::1" is not in "fe80::1".
TEST(CheckAddress, Ipv6ClientsMatchIpv6ItemsAndPrefixes) {
  struct {
    const char* settings;
    const char* address;
    bool allowed;
  } cases[] = {
      {"{ipdefault=deny}{iplist=192.168.1.10,127.0.0.1}", "::1", false},
      {"{ipdefault=allow}{iplist=127.0.0.1}", "::1", true},
      {"{ipdefault=deny}{iplist=::1}", "::1", true},
      {"{ipdefault=deny}{iplist=fe80::1}", "::1", false},
      {"{ipdefault=deny}{iplist=10.0.0.1 2001:DB8:0::7}", "2001:db8::7", true},
      {"{ipdefault=deny}{iplist=2001:db8::7}", "2001:db8::70", false},
      {"{ipdefault=deny}{iplist=10.0.0.1,2001:db8::/32}", "2001:db8:ffff::1", true},
      {"{ipdefault=deny}{iplist=2001:db8::/32}", "2001:db9::1", false},
      {"{ipdefault=deny}{iplist=fd00::/7}", "fdff::1", true},
      {"{ipdefault=deny}{iplist=fd00::/7}", "fe00::1", false},
      {"{ipdefault=allow}{iplist=::/0}", "2001:db8::1", false},
      {"{ipdefault=deny}{iplist=2001:db8::/129 2001:db8::/x}", "2001:db8::1", false},
      {"{ipdefault=deny}{iplist=fe80::5%eth0}", "fe80::5", true},
      // The mapped form of an IPv4 address lists that IPv4 client, and only it.
      {"{ipdefault=deny}{iplist=::ffff:192.168.1.10}", "192.168.1.10", true},
      {"{ipdefault=deny}{iplist=::ffff:192.168.1.10}", "192.168.1.1", false},
      {"{ipdefault=deny}{iplist=::1}", "not:an:address", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckAddress(c.settings, c.address), c.allowed) << c.settings << " " << c.address;
}

}  // namespace
}  // namespace qh
