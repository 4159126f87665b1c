// Entering, the room list, the user frame and leaving: who counts as present
// and what each page leaves in the room table, the user records and the log.
#include <gtest/gtest.h>

#include "common/messages/room_presence.h"
#include "rooms_fixture.h"

namespace qh::rooms::test {
namespace {

// Exercises entering, the room list, the user frame, the banner and leaving as four users of
// different groups. The rooms are a Lounge whose groups name admin, family and friends, and an
// Attic that names only admin. Each test reads back what a page left in the room's current list
// and lastupdate, in the user's room and roomlast fields, and in the room's chat log. Presence is
// judged by the current list together with each listed user's room and roomlast.
class RoomPresenceTest : public RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    users_ = {"{user=ann}{password=pw}{groups=family}{textcolour=blue}{icon=cat.gif}",
              "{user=bob}{password=pw}{groups=friends}",
              "{user=joanne}{password=pw}{groups=family}",
              "{user=gus}{password=pw}{groups=guest}"};
    WriteRooms({"{roomname=Lounge}{description=Family <b>den</b>}{default=deny}"
                "{groups=admin-family-friends}{current=}",
                "{roomname=Attic}{description=Admins}{default=deny}{groups=admin}{current=}"});
    // A face file for ann's icon field, so the user frame can show her image.
    Write("faces/cat.gif", "GIF89a");
  }
};

TEST_F(RoomPresenceTest, EnteringMarksTheUserPresentAndAnswersTheRoomWindow) {
  const Reply reply = Get("ann", "pw", "/rooms/enter", "roomname=Lounge");
  ASSERT_EQ(reply.status, QH_WILL_SEND_MYSELF);
  const std::string font = GetField(FindRecord(style_, "section", "chat"), "font");
  const std::string frame = "\" border = \"0\" scrolling=\"no\" marginwidth=\"0\" marginheight=\"0\">";
  const std::string page =
      "<HTML><HEAD>" + font + "<TITLE>RoomText</TITLE></HEAD>\r\n"
      "<frameset name=\"mainset\" cols=\"120,*\"><frame name=\"chatusers\" "
      "src=\"/rooms/users?roomname=Lounge" + frame +
      "<frameset rows=\"50,*\"><frame name=\"ChatWelcome\" src=\"/rooms/banner?roomname=Lounge" +
      frame + "<frame name=\"ChatActive\" src=\"/rooms/active?roomname=Lounge\"></frameset>"
      "<noframes><body>Chat Requires Frames</body></noframes></frameset></html>";
  // The whole answer is compared, including the Content-Length taken from the page's size and the
  // no-cache headers.
  EXPECT_EQ(reply.stream, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                              std::to_string(page.size()) +
                              "\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n\r\n" + page);

  EXPECT_EQ(GetField(User("ann"), "room"), "Lounge");
  // Entering stamps roomlast and the room's lastupdate with the current time; the same time gives
  // the <20:00> in the log line.
  EXPECT_EQ(GetField(User("ann"), "roomlast"), "20261212200000");
  EXPECT_EQ(GetField(Room("Lounge"), "current"), "ann/");
  EXPECT_EQ(GetField(Room("Lounge"), "lastupdate"), "20261212200000");  // others see the notice
  EXPECT_EQ(ChatLog("Lounge"),
            RecordTable{"{user=ann}{says=<font color=\"blue\">ann has joined the room. "
                        "<font size=\"-2\" color=\"black\"> <20:00>}"});
}

TEST_F(RoomPresenceTest, AUserSeenMoreThanAMinuteAgoIsNoLongerPresent) {
  // ann was seen 30 s ago in Lounge and counts as present. bob, at 61 s, is past the minute.
  // joanne was last seen in Attic, so current's mention of her does not count.
  users_[0] += "{room=Lounge}{roomlast=" + Ago(30) + "}";
  users_[1] += "{room=Lounge}{roomlast=" + Ago(61) + "}";
  users_[2] += "{room=Attic}{roomlast=" + Ago(5) + "}";  // in another room
  WriteRooms({"{roomname=Lounge}{description=Den}{default=deny}{groups=admin-family-friends}"
              "{current=ann/bob/joanne/}"});

  const Reply list = Get("joanne", "pw", "/rooms/index");
  ASSERT_EQ(list.status, QH_WILL_SEND_MYSELF);
  EXPECT_NE(list.Body().find(">ann </TD>"), std::string::npos);
  // Listing rewrites current to keep only ann; the caller joanne is not added.
  EXPECT_EQ(GetField(Room("Lounge"), "current"), "ann/");

  // The user frame shows the same: ann (with her face) and the caller.
  WriteRooms({"{roomname=Lounge}{description=Den}{default=deny}{groups=admin-family-friends}"
              "{current=ann/bob/}"});
  // The user frame shows ann with her face and the caller joanne, though current does not hold
  // joanne; bob is left out.
  const std::string users = Get("joanne", "pw", "/rooms/users", "roomname=Lounge").Body();
  EXPECT_NE(users.find("ann<br><image src=\"/faces/cat.gif\">"), std::string::npos);
  EXPECT_NE(users.find(">joanne</center>"), std::string::npos);
  EXPECT_EQ(users.find("bob"), std::string::npos);
}

TEST_F(RoomPresenceTest, TheRoomListShowsOnlyAllowedRoomsWithTheirTextsEscaped) {
  const std::string body = Get("bob", "pw", "/rooms/index").Body();
  EXPECT_NE(body.find("<A HREF=\"/rooms/enter?roomname=Lounge\" >"), std::string::npos);
  EXPECT_NE(body.find("Family &lt;b&gt;den&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(body.find("Attic"), std::string::npos);
  // Attic's row is left out, but its row end is still written.
  EXPECT_NE(body.find("</TD></TR></TR></TABLE>"), std::string::npos);  // the refused room's row end

  EXPECT_EQ(Get("bob", "wrong", "/rooms/index").status, QH_NOT_AUTHORISED);
  EXPECT_EQ(Get("", "", "/rooms/index").status, QH_NOT_AUTHORISED);
}

TEST_F(RoomPresenceTest, ARefusedUserLeavesNoPresenceBehind) {
  // The refusals are a guest, a family user at Attic, and a room that does not exist. Lines below
  // check that none of them was recorded and no room was made.
  EXPECT_EQ(Get("gus", "pw", "/rooms/enter", "roomname=Lounge").status, QH_NOT_AUTHORISED);
  EXPECT_EQ(Get("ann", "pw", "/rooms/banner", "roomname=Attic").status, QH_NOT_AUTHORISED);
  EXPECT_EQ(Get("ann", "pw", "/rooms/users", "roomname=Nowhere").status, QH_NOT_AUTHORISED);
  EXPECT_EQ(GetField(Room("Lounge"), "current"), "");
  EXPECT_EQ(GetField(Room("Attic"), "current"), "");
  EXPECT_EQ(GetField(User("gus"), "roomlast"), "");
  EXPECT_EQ(GetField(User("ann"), "room"), "");
  EXPECT_EQ(Rooms().size(), 2u);
}

TEST_F(RoomPresenceTest, NamesAreWholeItemsOfTheCurrentList) {
  ASSERT_EQ(Get("joanne", "pw", "/rooms/enter", "roomname=Lounge").status, QH_WILL_SEND_MYSELF);
  ASSERT_EQ(Get("ann", "pw", "/rooms/enter", "roomname=Lounge").status, QH_WILL_SEND_MYSELF);
  // Names are appended in the order users entered.
  EXPECT_EQ(GetField(Room("Lounge"), "current"), "joanne/ann/");

  const Reply exit = Get("ann", "pw", "/rooms/exit", "roomname=Lounge");
  ASSERT_EQ(exit.status, QH_WILL_SEND_MYSELF);
  EXPECT_NE(exit.Body().find("<TITLE>Chat Rooms</TITLE>"), std::string::npos);
  // Removing ann leaves "joanne/" whole; cutting "ann" out as a substring would have damaged
  // joanne's entry.
  EXPECT_EQ(GetField(Room("Lounge"), "current"), "joanne/");
  EXPECT_EQ(GetField(ChatLog("Lounge").back(), "says"),
            "<font color=\"blue\">ann has left the room. <font size=\"-2\" color=\"black\"> <20:00>");
}

TEST_F(RoomPresenceTest, TheBannerEscapesTheUserNameAndDescription) {
  // eve's name holds a tag, and her textcolour tries to end the attribute and add a script.
  users_.push_back("{user=<i>eve}{password=pw}{groups=family}{textcolour=\"><script>x()</script>}");
  const std::string banner = Get("<i>eve", "pw", "/rooms/banner", "roomname=Lounge").Body();
  EXPECT_NE(banner.find("<B>&lt;i&gt;eve</B>"), std::string::npos);
  EXPECT_NE(banner.find("Family &lt;b&gt;den&lt;/b&gt;"), std::string::npos);

  ASSERT_EQ(Get("<i>eve", "pw", "/rooms/enter", "roomname=Lounge").status, QH_WILL_SEND_MYSELF);
  const std::string line = ChatLog("Lounge").back();
  // The log keeps the raw name in its user field; the says text holds neither the raw name nor the
  // script.
  EXPECT_EQ(GetField(line, "user"), "<i>eve");  // escaped where it is shown
  EXPECT_EQ(line.find("<script>"), std::string::npos);
  EXPECT_EQ(line.find("<i>eve has"), std::string::npos);
}

TEST_F(RoomPresenceTest, APrivateRoomAdmitsTheTwoUsersAndNoFieldsFromTheQuery) {
  // cmd names the other user. The decoded braces are dropped, so the injected default=allow ends
  // up inside the users item and the record keeps default=deny.
  const Reply made =
      Get("ann", "pw", "/rooms/enter", "roomname=ann-bob&cmd=bob%7D%7Bdefault%3Dallow%7D%7Bx%3D");
  ASSERT_EQ(made.status, QH_WILL_SEND_MYSELF);
  const std::string room = Room("ann-bob");
  EXPECT_EQ(room,
            "{roomname=ann-bob}{default=deny}{groups=}{users=ann/bobdefault=allowx=/}"
            "{current=ann/}{description=Private Room}{private=yes}{lastupdate=20261212200000}");
  EXPECT_EQ(GetField(User("ann"), "room"), "");  // private rooms are not recorded

  // bob is the room's second user and is admitted; gus is not listed and is refused.
  EXPECT_EQ(Get("bob", "pw", "/rooms/enter", "roomname=ann-bob&cmd=private").status,
            QH_WILL_SEND_MYSELF);
  EXPECT_EQ(Get("gus", "pw", "/rooms/enter", "roomname=ann-bob").status, QH_NOT_AUTHORISED);
  // In bob's list the private room opens in a window named after the room.
  EXPECT_NE(Get("bob", "pw", "/rooms/index").Body().find(
                "<A HREF=\"/rooms/enter?roomname=ann-bob\" target=\"ann-bob\">"),
            std::string::npos);
}

TEST_F(RoomPresenceTest, RoomNamesThatAreNotPlainMakeNoPrivateRoom) {
  // The empty name is refused here too, and none of the names creates a room, a user table file or
  // the rooms folder.
  for (const char* name : {"..%2F..%2Fsettings%2Fuser", "a+b", "x%7D%7Bdefault%3Dallow", "",
                           "a%2Fb", "..", "abcdefghijklmnopqrstuvwxyzabcdefghijklmno"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Get("ann", "pw", "/rooms/enter", std::string("roomname=") + name + "&cmd=bob").status,
              QH_NOT_AUTHORISED);
  }
  EXPECT_EQ(Rooms().size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(Path("settings/user.db.txt")));
  EXPECT_FALSE(std::filesystem::exists(Path("rooms")));
}

TEST(RoomCountTest, CountsTheLinesOfTheRoomTable) {
  // A missing folder counts as 0. Empty items between slashes are skipped, and a last item without
  // a slash is kept.
  EXPECT_EQ(CountRooms("/nonexistent/"), 0u);
  EXPECT_EQ(CurrentNames("ann//bob/x"), (std::vector<std::string>{"ann", "bob", "x"}));
}

}  // namespace
}  // namespace qh::rooms::test
