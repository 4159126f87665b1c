// The library as the host loads it, and the contract's edges: routes, a failing
// call, the user record buffer.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "rooms_fixture.h"

namespace qh::rooms::test {
namespace {

TEST(RoomsLibraryTest, ExportsTheEntryPointsOfThisContract) {
  void* library = ::dlopen(QH_ROOMS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  auto version = reinterpret_cast<qh_contract_version_fn>(::dlsym(library, "qh_plugin_contract_version"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), QH_PLUGIN_CONTRACT_VERSION);
  for (const char* name : {"register_plugin", "unregister_plugin", "GetDocument2", "PostDocument2"}) {
    EXPECT_NE(::dlsym(library, name), nullptr) << name;
  }
  EXPECT_EQ(::dlsym(library, "GetDocument"), nullptr);
  ::dlclose(library);
}

class EntryPointsTest : public RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    users_ = {"{user=ann}{password=pw}{groups=family}"};
    WriteRooms({"{roomname=Lounge}{default=deny}{groups=family}{current=}"});
  }
};

TEST_F(EntryPointsTest, PathsAreMatchedWithTheirCase) {
  struct Case {
    const char* path;
    qh_answer_status status;
  };
  for (const Case& c : {Case{"/rooms/index", QH_WILL_SEND_MYSELF},
                        Case{"/rooms/index.html", QH_WILL_SEND_MYSELF},
                        Case{"/rooms/Index", QH_NOT_FOUND}, Case{"/rooms/", QH_WILL_SEND_MYSELF},
                        Case{"/rooms/x", QH_NOT_FOUND},
                        Case{"/rooms/edit2", QH_NOT_FOUND}, Case{"/rooms/TEXT", QH_NOT_FOUND},
                        Case{"/rooms/active-x", QH_WILL_SEND_MYSELF}}) {
    SCOPED_TRACE(c.path);
    const Reply reply = Get("ann", "pw", c.path, "roomname=Lounge");
    EXPECT_EQ(reply.result, QH_PLUGIN_OK);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.stream.empty(), c.status != QH_WILL_SEND_MYSELF);
  }
}

TEST_F(EntryPointsTest, AMissingRoomTableFailsTheCallWithoutAnAnswer) {
  std::filesystem::remove(Path("settings/rooms.db.txt"));
  const Reply reply = Get("ann", "pw", "/rooms/text", "roomname=Lounge");
  EXPECT_EQ(reply.result, QH_PLUGIN_FAILED);
  EXPECT_TRUE(reply.stream.empty());
  EXPECT_EQ(GetField(User("ann"), "roomlast"), "");
}

TEST_F(EntryPointsTest, AUserRecordThatNoLongerFitsIsNotGivenBack) {
  users_[0] += "{notes=" + std::string(975, 'x') + "}";
  const std::string before = users_[0];
  ASSERT_LT(before.size(), size_t{QH_PLUGIN_BUFFER_SIZE});
  EXPECT_EQ(Get("ann", "pw", "/rooms/banner", "roomname=Lounge").status, QH_WILL_SEND_MYSELF);
  EXPECT_EQ(users_[0], before);
}

// The query text of the first link in a page that starts with the given address.
std::string LinkQuery(const std::string& page, const std::string& address) {
  const size_t at = page.find(address + "?");
  if (at == std::string::npos) return {};
  const size_t start = at + address.size() + 1;
  return page.substr(start, page.find('"', start) - start);
}

// A room written into the table by hand may hold characters that a query
// treats specially; every link the pages build must lead back to that room and
// not to one whose name differs by a '+' read as a blank.
TEST_F(EntryPointsTest, RoomNamesWithQueryCharactersSurviveTheirOwnLinks) {
  const std::string name = "A+B & C#1 50%";
  WriteRooms({"{roomname=A B & C#1 50%}{default=allow}{description=Decoy}{current=}",
              "{roomname=" + name + "}{default=allow}{description=Plus room}{current=}"});
  const std::string list = Get("ann", "pw", "/rooms/index").Body();
  const std::string enter = LinkQuery(list.substr(list.find("Decoy")), "/rooms/enter");
  ASSERT_FALSE(enter.empty()) << list;
  const std::string frames = Get("ann", "pw", "/rooms/enter", enter).Body();
  const std::string banner_query = LinkQuery(frames, "/rooms/banner");
  const Reply banner = Get("ann", "pw", "/rooms/banner", banner_query);
  EXPECT_EQ(banner.status, QH_WILL_SEND_MYSELF);
  EXPECT_NE(banner.Body().find("Plus room"), std::string::npos) << banner_query;
  EXPECT_NE(GetField(Room(name), "current").find("ann"), std::string::npos);
  EXPECT_EQ(GetField(Room("A B & C#1 50%"), "current").find("ann"), std::string::npos);
  // The exit link of the banner and the links of the text frame come back too.
  const std::string exit_query = LinkQuery(banner.Body(), "/rooms/exit");
  EXPECT_EQ(exit_query, banner_query);
  const std::string text = Get("ann", "pw", "/rooms/text", banner_query).Body();
  EXPECT_NE(text.find("/rooms/text?" + exit_query + "&cmd="), std::string::npos) << text;
}

}  // namespace
}  // namespace qh::rooms::test
