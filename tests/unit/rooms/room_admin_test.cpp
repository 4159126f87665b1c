// Room administration: only a signed-in administrator changes the room table,
// whatever credentials the request view carries, and only plain names become rooms.
#include <gtest/gtest.h>

#include "common/access/password.h"
#include "rooms_fixture.h"

namespace qh::rooms::test {
namespace {

// Runs the room administration pages as root, an admin-group user, and as ann, a family user. Both
// have the password hashed once by HashPassword and kept in a function-local static. SetUp writes
// a public Lounge and a private ann-bob room. That lets tests check that the list leaves private
// rooms out, that update creates and edits records, and that delete drops only the table record.
// Refusal tests compare the whole room table before and after.
class RoomAdminTest : public RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    static const std::string hash = HashPassword("Secret");
    users_ = {"{user=root}{password=" + hash + "}{groups=admin}",
              "{user=ann}{password=" + hash + "}{groups=family}"};
    WriteRooms({"{roomname=Lounge}{description=Den}{default=deny}{groups=admin-family-friends}"
                "{current=ann/}{lastupdate=20261212190000}",
                "{roomname=ann-bob}{default=deny}{users=ann/bob/}{private=yes}"});
  }
};

TEST_F(RoomAdminTest, TheListShowsPublicRoomsWithEditLinks) {
  const Reply reply = Get("root", "secret", "/rooms/_conf");
  ASSERT_EQ(reply.status, QH_WILL_SEND_MYSELF);
  const std::string body = reply.Body();
  EXPECT_NE(body.find("<A HREF=\"/rooms/edit?roomname=Lounge\">"), std::string::npos);
  // ann-bob is marked private, so the admin list leaves it out.
  EXPECT_EQ(body.find("ann-bob"), std::string::npos);
  EXPECT_NE(body.find("<A HREF=\"/rooms/new\"><IMAGE SRC=\"/styles/new.gif\" border=\"0\" "
                      "alt=\"New\"></A>"),
            std::string::npos);
}

TEST_F(RoomAdminTest, TheFormsCarryTheRoomAndItsRule) {
  const std::string edit = Get("root", "Secret", "/rooms/edit", "roomname=Lounge").Body();
  EXPECT_NE(edit.find("<form action=\"/rooms/update?roomname=Lounge\" method=\"get\"  "
                      "name=\"editroomform\">"),
            std::string::npos);
  EXPECT_NE(edit.find("NAME=\"roomname\">Lounge"), std::string::npos);
  // A default of deny is shown selected as "Private Access".
  EXPECT_NE(edit.find("<option value=\"deny\"  SELECTED >Private Access</option>"),
            std::string::npos);
  EXPECT_NE(edit.find("/rooms/delete?roomname=Lounge"), std::string::npos);

  const std::string fresh = Get("root", "Secret", "/rooms/new").Body();
  EXPECT_NE(fresh.find("NAME=\"newroomname\""), std::string::npos);
  EXPECT_NE(fresh.find("VALUE=\"admin-family-friends\" NAME=\"groups\""), std::string::npos);
  // A room not yet made has nothing to delete.
  EXPECT_EQ(fresh.find("/rooms/delete"), std::string::npos);
}

TEST_F(RoomAdminTest, UpdateCreatesAndEditsRoomsAndDeleteRemovesThem) {
  // A newroomname creates a record. The decoded "Quiet {room}" is stored as "Quiet room", since
  // braces would end or open a field.
  ASSERT_EQ(Get("root", "Secret", "/rooms/update",
                "newroomname=Den_2&description=Quiet+%7Broom%7D&default=allow&groups=guest&users=")
                .status,
            QH_WILL_SEND_MYSELF);
  EXPECT_EQ(Room("Den_2"),
            "{roomname=Den_2}{description=Quiet room}{default=allow}{groups=guest}{users=}");

  Get("root", "Secret", "/rooms/update",
      "roomname=Lounge&description=Big+den&default=deny&groups=family&users=bob");
  // Editing replaces description, default and groups and keeps current and lastupdate. users,
  // which Lounge lacked, is appended at the end.
  EXPECT_EQ(Room("Lounge"),
            "{roomname=Lounge}{description=Big den}{default=deny}{groups=family}{current=ann/}"
            "{lastupdate=20261212190000}{users=bob}");

  Write("rooms/Lounge.db.txt", "{user=ann}{says=kept}\r\n");
  const Reply deleted = Get("root", "Secret", "/rooms/delete", "roomname=Lounge");
  EXPECT_NE(deleted.Body().find("/rooms/edit?roomname=Den_2"), std::string::npos);
  EXPECT_EQ(Room("Lounge"), "");
  // Delete removes the table record only; the log file on disk stays.
  EXPECT_EQ(ChatLog("Lounge").size(), 1u);  // the log outlives its room
}

TEST_F(RoomAdminTest, ActionsCheckTheAdministratorWhenTheyArrive) {
  const RecordTable before = Rooms();
  struct Case {
    const char* user;
    const char* password;
  };
  // The cases are no credentials, a wrong password, an empty password, a non-administrator and an
  // unknown user.
  for (const Case& c : {Case{"", ""}, Case{"root", "wrong"}, Case{"root", ""},
                        Case{"ann", "Secret"}, Case{"nobody", "Secret"}}) {
    SCOPED_TRACE(std::string(c.user) + ":" + c.password);
    for (const char* path : {"/rooms/_conf", "/rooms/edit", "/rooms/new"}) {
      EXPECT_EQ(Get(c.user, c.password, path, "roomname=Lounge").status, QH_NOT_AUTHORISED);
    }
    // update and delete are checked on their own, so a request built by hand, without the forms,
    // changes nothing either.
    EXPECT_EQ(Get(c.user, c.password, "/rooms/update", "newroomname=Evil&default=allow").status,
              QH_NOT_AUTHORISED);
    EXPECT_EQ(Get(c.user, c.password, "/rooms/delete", "roomname=Lounge").status,
              QH_NOT_AUTHORISED);
  }
  EXPECT_EQ(Rooms(), before);
}

TEST_F(RoomAdminTest, OnlyPlainNamesBecomeRooms) {
  const RecordTable before = Rooms();
  // The refused names are encoded path steps, a '+', an injected field, a slash, "..", non-ASCII
  // UTF-8 and a 41-character name. Each still gets a page, but the table stays the same.
  for (const char* name : {"..%2F..%2Fsettings%2Fuser", "a+b", "x%7D%7Bdefault%3Dallow", "a%2Fb",
                           "..", "caf%C3%A9", "abcdefghijklmnopqrstuvwxyzabcdefghijklmno"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Get("root", "Secret", "/rooms/update", std::string("newroomname=") + name).status,
              QH_WILL_SEND_MYSELF);
  }
  EXPECT_EQ(Rooms(), before);
  EXPECT_FALSE(std::filesystem::exists(Path("settings/user.db.txt")));
}

TEST_F(RoomAdminTest, TheFirstRoomOfAFreshInstallationCreatesTheTable) {
  std::filesystem::remove(Path("settings/rooms.db.txt"));
  // Without a table, even listing fails the call.
  EXPECT_EQ(Get("ann", "Secret", "/rooms/index").result, QH_PLUGIN_FAILED);
  ASSERT_EQ(Get("root", "Secret", "/rooms/update", "newroomname=Kitchen").status,
            QH_WILL_SEND_MYSELF);
  // root's update writes a new table holding just this record, with its other fields empty.
  EXPECT_EQ(Rooms(), RecordTable{"{roomname=Kitchen}{description=}{default=}{groups=}{users=}"});
}

}  // namespace
}  // namespace qh::rooms::test
