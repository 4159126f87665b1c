// The parts of WebDAV that decide without a server: the If header, the lock
// table, the XML of request bodies and the reading of addresses.
#include <gtest/gtest.h>

#include "server/dav/dav_bodies.h"
#include "server/dav/dav_if.h"
#include "server/dav/dav_locks.h"
#include "server/dav/dav_target.h"
#include "server/dav/dav_xml.h"

namespace qh {
namespace {

TEST(DavIfHeader, ReadsTaggedAndUntaggedListsAndRefusesBrokenOnes) {
  const auto lists = ParseIfHeader(R"(<http://h/dav/f/a> (<opaquelocktoken:1> ["e1"]) (Not <DAV:no-lock>))");
  ASSERT_TRUE(lists);
  ASSERT_EQ(lists->size(), 2u);
  EXPECT_EQ((*lists)[0].resource, "http://h/dav/f/a");
  EXPECT_EQ((*lists)[1].resource, "http://h/dav/f/a");
  EXPECT_TRUE((*lists)[1].conditions[0].negated);
  EXPECT_TRUE((*lists)[0].conditions[1].is_etag);
  EXPECT_EQ(SubmittedTokens(*lists), std::vector<std::string>{"opaquelocktoken:1"});
  // Each of these is refused: an empty header, an unclosed list, an empty list, a tag with no list
  // after it, a tag after a list, stray text before a list, and tagged and untagged lists mixed.
  for (const char* broken : {"", "(", "()", "(<a>", "<x>", "(<a>) <b>", "junk (<a>)", "(<a>) <x> (<b>)"})
    EXPECT_FALSE(ParseIfHeader(broken)) << broken;
}

TEST(DavIfHeader, HoldsWhenOneListHoldsWhole) {
  // The first callback treats only token "t" as held. The second gives the etag "e" only for the
  // empty resource, which untagged lists use, and an empty answer for any tagged resource.
  const IfFacts facts{[](const std::string&, const std::string& token) { return token == "t"; },
                      [](const std::string& resource) { return resource.empty() ? "\"e\"" : ""; }};
  struct Case {
    const char* header;
    bool holds;
  } cases[] = {
      {"(<t>)", true},
      {"(<u>)", false},
      {"(<u>) (<t>)", true},
      {"(<t> [\"e\"])", true},
      {"(<t> [\"f\"])", false},
      {"(<t> [W/\"e\"])", true},
      {"(Not <DAV:no-lock>)", true},
      {"(<DAV:no-lock>)", false},
      {"</other> ([\"e\"])", false},  // another resource has no tag here
  };
  // The parse result is dereferenced directly, which relies on every header in the cases being
  // well-formed.
  for (const Case& c : cases) EXPECT_EQ(IfHolds(*ParseIfHeader(c.header), facts), c.holds) << c.header;
}

class DavLocks : public ::testing::Test {
 protected:
  // The clock starts one hour past its epoch. The table's lambda captures this and reads now on
  // each call, so a test moves time simply by adding to now.
  LockTable::Clock::time_point now = LockTable::Clock::time_point() + std::chrono::hours(1);
  LockTable table{[this] { return now; }};

  // Returns the new lock's token, or an empty string when Add refuses the lock because of a
  // conflict.
  std::string Lock(const std::string& resource, bool exclusive, bool infinite, long seconds = 60) {
    DavLock lock;
    lock.resource = resource;
    lock.exclusive = exclusive;
    lock.infinite = infinite;
    lock.timeout_seconds = seconds;
    const DavLock* added = table.Add(lock);
    return added ? added->token : std::string();
  }
};

TEST_F(DavLocks, ConflictsFollowScopeAndDepth) {
  const std::string folder = Lock("f/a", true, true);
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(Lock("f/a/b.txt", false, false), "") << "below an exclusive lock of depth infinity";
  EXPECT_EQ(Lock("f", true, true), "") << "above it, with depth infinity";
  EXPECT_NE(Lock("f", true, false), "") << "a depth-0 lock above does not reach it";
  // "f/ab" is not inside "f/a", which shows that containment goes by whole path segments rather
  // than a string prefix.
  EXPECT_NE(Lock("f/ab", true, false), "") << "a name that only begins the same";
  const std::string shared = Lock("f/s.txt", false, false);
  EXPECT_NE(Lock("f/s.txt", false, false), "");
  EXPECT_EQ(Lock("f/s.txt", true, false), "");
  // Only the depth-infinity lock on f/a reaches f/a/b/c. The depth-0 lock on f does not.
  EXPECT_EQ(table.Covering("f/a/b/c").size(), 1u);
  EXPECT_TRUE(table.Remove(folder, "f/a/b"));
  EXPECT_FALSE(table.Remove(shared, "f/other"));
}

// Neither lock covers f/dir/sub itself, yet both guard its name: the depth-0 lock on the folder
// holding it, and the lock on f/dir/sub/x below it. They come back child first.
TEST_F(DavLocks, NamesAreGuardedByTheirFolderAndWhatLiesBelow) {
  const std::string parent = Lock("f/dir", true, false);
  const std::string child = Lock("f/dir/sub/x", true, false);
  std::vector<std::string> tokens;
  for (const DavLock& lock : table.GuardingName("f/dir/sub")) tokens.push_back(lock.token);
  EXPECT_EQ(tokens, (std::vector<std::string>{child, parent}));
  EXPECT_TRUE(table.Covering("f/dir/sub").empty());
}

// Timeline: the lock is taken at 0s for 30s and refreshed at 20s for another 30s, so it now ends
// at 50s. It still holds at 40s, is gone at 51s, and a fresh exclusive lock on f/a then succeeds.
TEST_F(DavLocks, LocksExpireAndRefreshesExtendThem) {
  const std::string token = Lock("f/a", true, false, 30);
  now += std::chrono::seconds(20);
  ASSERT_TRUE(table.Refresh(token, "f/a", 30));
  now += std::chrono::seconds(20);
  EXPECT_EQ(table.Covering("f/a").size(), 1u);
  now += std::chrono::seconds(11);
  EXPECT_TRUE(table.Covering("f/a").empty());
  EXPECT_NE(Lock("f/a", true, false), "");
}

// An empty header gives the default. Infinite, or a number too large to read, is capped at
// kLongestSeconds. An unreadable choice such as Second-x is skipped in favour of the next one.
TEST(DavLockTimeout, TakesTheFirstReadableChoiceWithinTheLimit) {
  EXPECT_EQ(LockTable::TimeoutFrom(""), LockTable::kDefaultSeconds);
  EXPECT_EQ(LockTable::TimeoutFrom("Second-600"), 600);
  EXPECT_EQ(LockTable::TimeoutFrom("Infinite, Second-4100000000"), LockTable::kLongestSeconds);
  EXPECT_EQ(LockTable::TimeoutFrom("Second-99999999999999999999"), LockTable::kLongestSeconds);
  EXPECT_EQ(LockTable::TimeoutFrom("Second-x, Second-5"), 5);
}

// The set value is a fragment that keeps its own namespace declarations. It is reparsed under a
// different default namespace, yet z:v still resolves to urn:z. The attribute a stays first, z:b
// comes second in urn:z, and entities are decoded.
TEST(DavXml, PropertyValuesKeepTheirNamespacesWhereverTheyAreWritten) {
  const auto changes = ReadProppatch(
      R"(<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:" xmlns:z="urn:z"><D:set><D:prop>)"
      R"(<z:p><z:v a="1" z:b="&lt;2&gt;">x &amp; y</z:v>text</z:p></D:prop></D:set>)"
      R"(<D:remove><D:prop><q xmlns=""/></D:prop></D:remove></D:propertyupdate>)");
  ASSERT_TRUE(changes);
  ASSERT_EQ(changes->size(), 2u);
  EXPECT_EQ((*changes)[0].name, (PropertyName{"urn:z", "p"}));
  // xmlns="" puts q in the empty namespace.
  EXPECT_EQ((*changes)[1].name, (PropertyName{"", "q"}));
  EXPECT_TRUE((*changes)[1].remove);
  // Read again inside another document, the value means the same.
  const auto again = ParseXml("<w xmlns=\"urn:other\">" + (*changes)[0].value + "</w>");
  ASSERT_TRUE(again);
  const XmlElement* v = again->Child("urn:z", "v");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->children[0].text, "x & y");
  ASSERT_EQ(v->attributes.size(), 2u);
  EXPECT_EQ(v->attributes[1].ns, "urn:z");
  EXPECT_EQ(v->attributes[1].value, "<2>");
}

TEST(DavXml, RefusesDocumentTypesAndDeepNesting) {
  // Documents with a DOCTYPE are refused, so their entities are never expanded.
  EXPECT_FALSE(ParseXml(R"(<!DOCTYPE a [<!ENTITY e "x">]><a>&e;</a>)"));
  // Both runs of 100 are refused, an unterminated one and a well-formed nested one, while two
  // levels pass.
  EXPECT_FALSE(ParseXml(std::string(100, '<') + "a"));
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "<a>";
  for (int i = 0; i < 100; ++i) deep += "</a>";
  EXPECT_FALSE(ParseXml(deep));
  EXPECT_TRUE(ParseXml("<a><b/></a>"));
}

TEST(DavBodies, ReadsWhatEachMethodAsksFor) {
  // An empty body means all properties.
  EXPECT_EQ(ReadPropfind("")->kind, PropfindRequest::Kind::kAllProperties);
  EXPECT_EQ(ReadPropfind(R"(<propfind xmlns="DAV:"><propname/></propfind>)")->kind,
            PropfindRequest::Kind::kPropertyNames);
  const auto named = ReadPropfind(R"(<propfind xmlns="DAV:"><prop><getetag/><x xmlns="urn:x"/></prop></propfind>)");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->names, (std::vector<PropertyName>{{"DAV:", "getetag"}, {"urn:x", "x"}}));
  // propfind in a namespace other than DAV: is refused.
  EXPECT_FALSE(ReadPropfind(R"(<propfind xmlns="urn:not-dav"><allprop/></propfind>)"));
  // A body of only whitespace is read as a refresh of an existing lock.
  EXPECT_TRUE(ReadLockRequest(" \r\n")->refresh);
  const auto shared = ReadLockRequest(
      R"(<D:lockinfo xmlns:D="DAV:"><D:lockscope><D:shared/></D:lockscope><D:locktype><D:write/></D:locktype>)"
      R"(<D:owner><D:href>mailto:a@b</D:href></D:owner></D:lockinfo>)");
  ASSERT_TRUE(shared);
  EXPECT_FALSE(shared->exclusive);
  // The owner comes back as XML that declares DAV: as its default namespace.
  EXPECT_EQ(shared->owner, R"(<href xmlns="DAV:">mailto:a@b</href>)");
  // A lockinfo with no locktype is refused.
  EXPECT_FALSE(ReadLockRequest(R"(<D:lockinfo xmlns:D="DAV:"><D:lockscope><D:exclusive/></D:lockscope></D:lockinfo>)"));
}

TEST(DavAddresses, DecodeStrictlyAndRefuseNamesThatClimb) {
  // The virtual name Photos is found through the lowercase segment photos.
  FolderTable folders({"{virtual=Photos}{directory=/tmp}"});
  DavTarget target;
  // Escapes are decoded and the "." segment is dropped. Key joins the folder and names with
  // slashes, and Href escapes them again.
  ASSERT_EQ(ReadDavTarget(folders, "/dav/photos/a%20b/./c%C3%A9.jpg", target), TargetProblem::kNone);
  EXPECT_EQ(target.folder_name, "photos");
  EXPECT_EQ(target.names, (std::vector<std::string>{"a b", "c\xc3\xa9.jpg"}));
  EXPECT_EQ(target.Key(), "photos/a b/c\xc3\xa9.jpg");
  EXPECT_EQ(target.Href(false), "/dav/photos/a%20b/c%C3%A9.jpg");
  ASSERT_EQ(ReadDavTarget(folders, "/dav/", target), TargetProblem::kNone);
  EXPECT_TRUE(target.IsTop());
  // A name is refused if it climbs with "..", plain or escaped, hides a slash, backslash or NUL,
  // or carries a short or non-hex escape.
  for (const char* bad : {"/dav/photos/..", "/dav/photos/%2e%2e/x", "/dav/photos/a%2fb", "/dav/photos/a%5cb",
                          "/dav/photos/a%00", "/dav/photos/%4", "/dav/photos/%g0"})
    EXPECT_EQ(ReadDavTarget(folders, bad, target), TargetProblem::kBadName) << bad;
  EXPECT_EQ(ReadDavTarget(folders, "/dav/music/x", target), TargetProblem::kNoFolder);
  EXPECT_TRUE(IsDavAddress("/dav"));
  EXPECT_TRUE(IsDavAddress("/dav/x"));
  EXPECT_FALSE(IsDavAddress("/davx"));
  // The scheme, host, port, query and fragment are stripped, leaving only the path.
  EXPECT_EQ(AddressPath("http://host:8080/dav/a?q#f"), "/dav/a");
  EXPECT_EQ(AddressPath("/dav/b"), "/dav/b");
}

}  // namespace
}  // namespace qh
