// Who may open, reply to, fetch and delete what: every folder and file a
// request names is checked, and a refusal touches nothing.
#include "notes_fixture.h"

namespace qh::test {
namespace {

// Each test starts with a personal message for ann, a family message, an uploaded picture, and a
// user record outside msg. The three files under msg are then made read-only with mode 0444.
class NotesRightsTest : public NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    Write("msg/ann/X000000.txt", "{title=for ann}{from=bob}\r\nsecret\r\n");
    Write("msg/_family/X000000.txt", "{title=family news}{from=bob}\r\nx\r\n");
    Write("msg/_family/pic.jpg", "picture");
    Write("settings/user.db.txt", "{user=ann}\r\n");
    for (const char* name : {"msg/ann/X000000.txt", "msg/_family/X000000.txt", "msg/_family/pic.jpg"}) {
      ::chmod(Path(name).c_str(), 0444);
    }
  }
  // Everything the fixture stored is still there, unread and unchanged.
  void ExpectUntouched() {
    // Besides the contents, every unread mark must survive, so no refused request may serve or
    // stamp a file.
    EXPECT_EQ(Read("msg/ann/X000000.txt"), "{title=for ann}{from=bob}\r\nsecret\r\n");
    EXPECT_EQ(Read("msg/_family/X000000.txt"), "{title=family news}{from=bob}\r\nx\r\n");
    EXPECT_TRUE(Unread("msg/ann/X000000.txt"));
    EXPECT_TRUE(Unread("msg/_family/X000000.txt"));
    EXPECT_TRUE(Unread("msg/_family/pic.jpg"));
    EXPECT_EQ(Read("settings/user.db.txt"), "{user=ann}\r\n");
  }
};

// Each query is tried against open, reply and delete. Every one must give QH_NOT_FOUND with empty
// bytes, so a refusal shows no page at all. The cases cover other users' folders, wrong or missing
// passwords, climbing or encoded separators, backslashes, absolute paths, a board spelled in
// another case, and the counter file.
TEST_F(NotesRightsTest, ForeignFoldersAndNamesOutsideTheStoreAreNotFound) {
  struct Case {
    const char* what;
    std::string query, user, password;
  } cases[] = {
      {"another user's folder", "folder=ann&file=X000000.txt", "bob", "bobpw"},
      {"own folder, wrong password", "folder=ann&file=X000000.txt", "ann", "wrong"},
      {"own folder, no password", "file=X000000.txt", "ann", ""},
      {"family board for a friend", "folder=_family&file=X000000.txt", "cat", "catpw"},
      {"family board for a visitor", "folder=_family/&file=X000000.txt", "", ""},
      {"parent folder", "folder=..&file=settings%2Fuser.db.txt", "ann", "annpw"},
      {"parent in the file", "folder=_public&file=..%2F..%2Fsettings%2Fuser.db.txt", "ann", "annpw"},
      {"dot dot file", "folder=_public&file=..", "ann", "annpw"},
      {"encoded separator", "folder=ann%2F..%2F_family&file=X000000.txt", "ann", "annpw"},
      {"backslash", "folder=_public&file=..%5C..%5Csettings%5Cuser.db.txt", "ann", "annpw"},
      {"absolute file", "folder=_public&file=%2Fetc%2Fpasswd", "ann", "annpw"},
      {"absolute folder", "folder=%2Fetc&file=passwd", "ann", "annpw"},
      {"board spelled otherwise", "folder=_Family&file=X000000.txt", "bob", "bobpw"},
      {"counter file", "folder=_family&file=_settings.txt", "bob", "bobpw"},
  };
  for (const Case& c : cases) {
    for (const char* command : {"/mobilemsg/open", "/mobilemsg/reply", "/mobilemsg/delete"}) {
      const NotesReply reply = Get(command, c.query, c.user, c.password);
      EXPECT_EQ(reply.status, QH_NOT_FOUND) << c.what << " " << command;
      EXPECT_EQ(reply.bytes, "") << c.what << " " << command;
    }
  }
  // After all forty-two refused requests, the fixture files must be exactly as stored.
  ExpectUntouched();
}

// Paths under /mobilemsg/ name stored files directly. Each refused case must leave document_path
// empty, so nothing is served.
TEST_F(NotesRightsTest, StoredFilesAreServedOnlyToThoseWhoMayReadTheirFolder) {
  struct Case {
    const char* what;
    std::string path, user, password;
  } cases[] = {
      {"another user's folder", "/mobilemsg/ann/X000000.txt", "bob", "bobpw"},
      {"board for a visitor", "/mobilemsg/_family/pic.jpg", "", ""},
      {"board for a friend", "/mobilemsg/_family/pic.jpg", "cat", "catpw"},
      {"deeper path", "/mobilemsg/_family/x/pic.jpg", "bob", "bobpw"},
      {"parent", "/mobilemsg/../settings/user.db.txt", "ann", "annpw"},
      {"parent file", "/mobilemsg/_family/..", "bob", "bobpw"},
      {"hidden name", "/mobilemsg/_family/.pic.jpg", "bob", "bobpw"},
  };
  for (const Case& c : cases) {
    const NotesReply reply = Get(c.path, "", c.user, c.password);
    EXPECT_EQ(reply.status, QH_NOT_FOUND) << c.what;
    EXPECT_EQ(reply.document_path, "") << c.what;
  }
  ExpectUntouched();

  // A path with no folder resolves in the caller's own folder, so ann's X000000.txt maps to
  // msg/ann.
  const NotesReply own = Get("/mobilemsg/X000000.txt", "", "ann", "annpw");
  EXPECT_EQ(own.status, QH_SEND_DOC);
  EXPECT_EQ(own.document_path, program_ + "msg/ann/X000000.txt");
  // dee may read the family board, so the picture is served from there.
  const NotesReply board = Get("/mobilemsg/_family/pic.jpg", "", "dee", "deepw");
  EXPECT_EQ(board.status, QH_SEND_DOC);
  EXPECT_EQ(board.document_path, program_ + "msg/_family/pic.jpg");
  // Serving a file clears its unread mark.
  EXPECT_FALSE(Unread("msg/_family/pic.jpg"));
}

// The cases run in order against one fixture. The family message survives two refusals before bob,
// its author, deletes it. The picture survives bob's refusal before ann, the administrator,
// deletes it. The last case shows an owner may delete a message that is still unread.
TEST_F(NotesRightsTest, DeletingNeedsTheOwnerTheAuthorOrAnAdministrator) {
  struct Case {
    const char* what;
    std::string query, user, password;
    bool deleted;
  } cases[] = {
      {"family member, not the author", "folder=_family/&file=X000000.txt", "dee", "deepw", false},
      {"author with a wrong password", "folder=_family/&file=X000000.txt", "bob", "x", false},
      {"upload on a board, not admin", "folder=_family/&file=pic.jpg", "bob", "bobpw", false},
      {"author", "folder=_family/&file=X000000.txt", "bob", "bobpw", true},
      {"administrator", "folder=_family/&file=pic.jpg", "ann", "annpw", true},
      {"owner, still unread", "file=X000000.txt", "ann", "annpw", true},
  };
  // The file each case targets, in the same order as the cases; i walks both together.
  const std::string paths[] = {"msg/_family/X000000.txt", "msg/_family/X000000.txt", "msg/_family/pic.jpg",
                               "msg/_family/X000000.txt", "msg/_family/pic.jpg", "msg/ann/X000000.txt"};
  int i = 0;
  for (const Case& c : cases) {
    const NotesReply reply = Get("/mobilemsg/delete", c.query + "&plist=/mobilemsg/plist.0-8", c.user, c.password);
    // A successful delete answers QH_WILL_SEND_MYSELF, while every refusal is QH_NOT_FOUND.
    EXPECT_EQ(reply.status, c.deleted ? QH_WILL_SEND_MYSELF : QH_NOT_FOUND) << c.what;
    EXPECT_EQ(Exists(paths[i++]), !c.deleted) << c.what;
    // A delete continues as the listing it came from.
    if (c.deleted) {
      EXPECT_NE(reply.bytes.find("<TITLE>Message Viewer</TITLE>"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace qh::test
