// The bound on the private rooms one user may open.
#include <gtest/gtest.h>

#include "rooms_fixture.h"

namespace qh::rooms::test {
namespace {

// Checks the bound on private rooms one user may open. Each Open enters a new room named after the
// user and a number, with cmd=bob, so it is made as a private room shared with bob. PrivateRooms
// counts table records whose private field is yes.
class RoomQuotaTest : public RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    users_ = {"{user=ann}{password=pw}{groups=family}", "{user=bob}{password=pw}{groups=friends}"};
    WriteRooms({"{roomname=Lounge}{default=allow}{current=}"});
  }
  Reply Open(std::string_view user, int room) {
    return Get(user, "pw", "/rooms/enter", "roomname=" + std::string(user) + std::to_string(room) + "&cmd=bob");
  }
  size_t PrivateRooms() const {
    size_t n = 0;
    for (const std::string& room : Rooms()) n += GetField(room, "private") == "yes";
    return n;
  }
};

TEST_F(RoomQuotaTest, AUserOpensNoMoreRoomsThanTheSettingAllows) {
  // With a bound of 3, ann0 to ann2 open. ann3 gets a 403 page that the plug-in still sends
  // itself, and no room or log is made for it.
  Write("plugins/rooms/settings.plugin.txt", "{record=server}{plugindll=librooms.so}{roomsperuser=3}\r\n");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Open("ann", i).stream.substr(0, 15), "HTTP/1.1 200 OK");
  const Reply refused = Open("ann", 3);
  EXPECT_EQ(refused.status, QH_WILL_SEND_MYSELF);
  EXPECT_EQ(refused.stream.substr(0, 22), "HTTP/1.1 403 Forbidden");
  EXPECT_NE(refused.Body().find("You have opened 3 private rooms"), std::string::npos) << refused.Body();
  EXPECT_EQ(PrivateRooms(), 3u);
  EXPECT_TRUE(ChatLog("ann3").empty());

  // Her rooms stay open to her, and the bound is hers alone.
  EXPECT_EQ(Get("ann", "pw", "/rooms/enter", "roomname=ann0&cmd=bob").stream.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_EQ(Get("ann", "pw", "/rooms/enter", "roomname=Lounge").stream.substr(0, 15), "HTTP/1.1 200 OK");
  // bob's count is separate, so his first room opens.
  EXPECT_EQ(Open("bob", 0).stream.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_EQ(PrivateRooms(), 4u);
}

// Without the setting, or with a value that is no positive number, the default holds.
TEST_F(RoomQuotaTest, TheDefaultBoundHoldsWithoutAUsableSetting) {
  // The cases are no written settings file, 0 and a non-number. WriteRooms({}) empties the table
  // each pass, so ann0 to ann19 open and ann20 is refused, giving a default of 20.
  for (const char* settings : {"", "{record=server}{roomsperuser=0}\r\n", "{record=server}{roomsperuser=lots}\r\n"}) {
    if (*settings) Write("plugins/rooms/settings.plugin.txt", settings);
    WriteRooms({});
    for (int i = 0; i < 20; ++i) ASSERT_EQ(Open("ann", i).stream.substr(0, 15), "HTTP/1.1 200 OK") << settings;
    EXPECT_EQ(Open("ann", 20).stream.substr(0, 22), "HTTP/1.1 403 Forbidden") << settings;
  }
}

}  // namespace
}  // namespace qh::rooms::test
