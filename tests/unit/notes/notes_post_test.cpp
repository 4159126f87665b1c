// Posting messages: the store format, counters, targets and the sender.
#include <algorithm>

#include "notes_fixture.h"

namespace qh::test {
namespace {

using NotesPostTest = NotesTest;

TEST_F(NotesPostTest, FirstMessageOfABoardIsStoredInTheExactFormatAndMarkedUnread) {
  NotesCall call{"POST", "/mobilemsg/newupd", {},
                 "sendto=all&newtitle=Hello+there&newtext=line+one%0D%0Aline+two&shared=shared", "ann", "annpw"};
  // Marks the call as coming from a telephone, so the answer is the listing rather than the
  // desktop confirmation page tested further down.
  call.mobile = true;
  const NotesReply reply = Run(call);
  EXPECT_EQ(reply.result, QH_PLUGIN_OK);
  // With QH_WILL_SEND_MYSELF the page arrives in reply.bytes, whereas QH_SEND_DOC leaves bytes
  // empty and names a document_path instead.
  EXPECT_EQ(reply.status, QH_WILL_SEND_MYSELF);
  EXPECT_EQ(Read("msg/_public/X000000.txt"),
            "{title=Hello there}{from=ann}{magnet=mag3.gif}{colour=pink}{stamp=20:30 12 Dec 2026}\r\n"
            "line one\r\nline two\r\n");
  EXPECT_EQ(Read("msg/_public/_settings.txt"), "{cnt=1}\r\n");
  EXPECT_TRUE(Unread("msg/_public/X000000.txt"));
  // The folder must hold exactly the message and the counter, so no temporary or leftover file may
  // remain after the write.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Path("msg/_public"))) {
    names.push_back(entry.path().filename().string());
  }
  // Sorting makes the comparison independent of the order in which directory_iterator yields
  // entries.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"X000000.txt", "_settings.txt"}));
  // On a telephone a posted message continues as the listing, which shows it as unread.
  EXPECT_NE(reply.bytes.find("<p><a class=\"unread\" accesskey=\"1\" "
                             "href=\"/mobilemsg/open?folder=_public/&file=X000000.txt&plist=/mobilemsg/plist.0-8&shared=shared\">"
                             "1 ann \"Hello there\"</a></p>\r\n"),
            std::string::npos)
      << reply.bytes;
}

// With cnt=1 the next name would be X000001.txt, which already exists. The test expects the old
// file to stay unchanged, the new message to land as Z000002.txt, and the counter to move past
// both to 2.
TEST_F(NotesPostTest, ATakenNameMovesTheMessageToTheNextFreeZName) {
  Write("msg/_family/_settings.txt", "{cnt=1}\r\n");
  Write("msg/_family/X000001.txt", "{title=old}\r\nkept\r\n");
  PostMessage("family", "new", "text", "bob", "bobpw");
  EXPECT_EQ(Read("msg/_family/X000001.txt"), "{title=old}\r\nkept\r\n");
  // Only 24 characters are compared, which is enough to prove the title and sender; the rest of
  // the header format is checked in the first test.
  EXPECT_EQ(Read("msg/_family/Z000002.txt").substr(0, 24), "{title=new}{from=bob}{ma");
  EXPECT_EQ(Read("msg/_family/_settings.txt"), "{cnt=2}\r\n");
}

// The sendto value is matched without regard to case. all, family and friends map to the
// underscore boards, and a user name maps to that user's folder under its stored spelling. So
// "bob" and "Bob" share msg/bob, and the second post takes the next number, X000001.txt.
TEST_F(NotesPostTest, TheReceiverChoosesTheFolder) {
  struct Case {
    std::string send_to;
    std::string file;
  } cases[] = {
      {"all", "msg/_public/X000000.txt"},
      {"Family", "msg/_family/X000000.txt"},
      {"FRIENDS", "msg/_friends/X000000.txt"},
      {"bob", "msg/bob/X000000.txt"},
      {"Bob", "msg/bob/X000001.txt"},  // the stored spelling of the name
  };
  for (const Case& c : cases) {
    PostMessage(c.send_to, "t", "b", "ann", "annpw");
    EXPECT_TRUE(Exists(c.file)) << c.send_to;
  }
}

TEST_F(NotesPostTest, AReceiverThatIsNoBoardAndNoUserStoresNothing) {
  // Each value is neither a board nor a user: parent references, an encoded slash, the empty
  // string, and a raw board folder name. Each must be answered with QH_NOT_FOUND.
  for (std::string send_to : {"nobody", "..", "../settings", "%2Fetc", "", "_public", "bob%2F..%2F.."}) {
    const NotesReply reply = PostMessage(send_to, "t", "b", "ann", "annpw");
    EXPECT_EQ(reply.status, QH_NOT_FOUND) << send_to;
  }
  // Checking that no folder appeared proves the refusal comes before anything is created, not only
  // that the reply is an error.
  EXPECT_FALSE(Exists("msg/nobody"));
  EXPECT_FALSE(Exists("settings"));
  EXPECT_FALSE(Exists("msg/_public"));
}

// Three posts to the same board get X000000 to X000002 in order. Only the first, with the matching
// password, records ann as sender. The other two are still stored, but with an empty from field
// rather than being refused.
TEST_F(NotesPostTest, TheSenderIsTheSignedInUserOnlyWithTheRightPassword) {
  PostMessage("all", "a", "b", "ann", "annpw");
  PostMessage("all", "a", "b", "ann", "wrong");
  PostMessage("all", "a", "b", "nobody", "x");
  EXPECT_EQ(Read("msg/_public/X000000.txt").substr(0, 22), "{title=a}{from=ann}{ma");
  EXPECT_EQ(Read("msg/_public/X000001.txt").substr(0, 19), "{title=a}{from=}{ma");
  EXPECT_EQ(Read("msg/_public/X000002.txt").substr(0, 19), "{title=a}{from=}{ma");
}

TEST_F(NotesPostTest, ABoardTakesPostsOnlyFromThoseWhoMayReadIt) {
  // With no user, family is refused. cat may not read family and gus may not read the public
  // board, so all three are QH_NOT_FOUND and the family folder is never created.
  EXPECT_EQ(PostMessage("family", "a", "b").status, QH_NOT_FOUND);
  EXPECT_EQ(PostMessage("family", "a", "b", "cat", "catpw").status, QH_NOT_FOUND);
  EXPECT_EQ(PostMessage("all", "a", "b", "gus", "guspw").status, QH_NOT_FOUND);
  EXPECT_FALSE(Exists("msg/_family"));
  // A personal message needs no right: anyone may write to a user.
  EXPECT_EQ(PostMessage("dee", "a", "b").status, QH_WILL_SEND_MYSELF);
  EXPECT_TRUE(Exists("msg/dee/X000000.txt"));
}

// The form tries to plant header fields through braces and CR LF in the title, a {read=yes} body,
// a path in magnet and a quote in colour.
TEST_F(NotesPostTest, HeaderFieldsCannotBeForgedFromTheForm) {
  Post("/mobilemsg/newupd",
       "sendto=bob&newtitle=hi%7D%7Bfrom%3Dadmin%7D%0D%0A%7Bx%3D&newtext=%7Bread%3Dyes%7D"
       "&magnet=..%2F..%2Fx.gif&colour=%22onload%3Dx",
       "cat", "catpw");
  // The expected record drops braces and line breaks from the title, so hi}{from=admin}\r\n{x=
  // becomes hifrom=adminx=. The unusable magnet and colour fall back to mag3.gif and pink, whereas
  // colour=red is kept in the desktop reply test. The body line stays as text below the header.
  const std::string stored = Read("msg/bob/X000000.txt");
  EXPECT_EQ(stored,
            "{title=hifrom=adminx=}{from=cat}{magnet=mag3.gif}{colour=pink}{stamp=20:30 12 Dec 2026}\r\n"
            "{read=yes}\r\n");
}

TEST_F(NotesPostTest, CancelStoresNothing) {
  // A cancel field still answers with a page of its own but must not create the board folder.
  const NotesReply reply = Post("/mobilemsg/newupd", "sendto=all&newtitle=x&cancel=Cancel", "ann", "annpw");
  EXPECT_EQ(reply.status, QH_WILL_SEND_MYSELF);
  EXPECT_FALSE(Exists("msg/_public"));
}

TEST_F(NotesPostTest, AReplyFromADesktopGetsTheConfirmationPage) {
  // NEWREPLY marks the post as a reply. From a desktop, the answer is the message page in the
  // chosen colour red, with the body HTML-escaped (<b> becomes &lt;b&gt;) and its CR LF turned
  // into <br> before the reply sentence.
  const NotesReply reply = Post("/mobilemsg/newupd",
                                "NEWREPLY=NEWREPLY&sendto=bob&newtitle=re%3Ax&newtext=%3Cb%3Eok%0D%0A&colour=red",
                                "ann", "annpw");
  // The page repeats the fixture's font markup before each text cell, so the expected text is
  // assembled around it.
  const std::string f = Font();
  EXPECT_EQ(Body(reply),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<!DOCTYPE html PUBLIC \"-//OPENWAVE//DTD XHTML Mobile 1.0//EN\"\r\n"
            "\"http://www.wapforum.org/DTD/xhtml-mobile10.dtd\">\r\n"
            "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\">\r\n\r\n"
            "<HTML><HEAD>" + f + "<TITLE>Message Viewer</TITLE></HEAD><BODY bgcolor=\"#fffbe8\" >\r\n"
            "<BODY bgcolor=\"red\" ><CENTER><TABLE bgcolor=\"red\">\r\n"
            "<TR><TD>" + f + "From: ann</TD></TR>\r\n"
            "<TR><TD>" + f + "20:30 12 Dec 2026</TD></TR>\r\n"
            "<TR><TD>" + f + "Subject: re:x</TD></TR>\r\n"
            "<TR><TD><HR></TD></TR>\r\n"
            "<TR><TD>" + f + "&lt;b&gt;ok<br>\n</TD></TR>\r\n"
            "</CENTER></TABLE>" + f + "Your reply has been sent.<center></BODY></HTML>\r\n");
  EXPECT_TRUE(Exists("msg/bob/X000000.txt"));
}

// A desktop browser sees the message it sent, whoever it went to.
TEST_F(NotesPostTest, ANewMessageFromADesktopShowsWhatWasSent) {
  // The body At+eight%3F decodes to "At eight?", which the page must show.
  const NotesReply reply = PostMessage("bob", "Dinner", "At+eight%3F", "ann", "annpw");
  EXPECT_TRUE(Exists("msg/bob/X000000.txt"));
  const std::string body = Body(reply);
  for (const char* shown : {"From: ann", "Subject: Dinner", "At eight?", "Your message has been sent."})
    EXPECT_NE(body.find(shown), std::string::npos) << shown << " missing from " << body;
  // A new message, unlike a reply, must not use the reply wording.
  EXPECT_EQ(body.find("Your reply has been sent."), std::string::npos);
}

TEST_F(NotesPostTest, AnUnknownPostPathIsNotFound) {
  // open is a GET command, so a POST to it is refused.
  EXPECT_EQ(Post("/mobilemsg/open", "folder=_public&file=X000000.txt").status, QH_NOT_FOUND);
  // A message is never stored through a GET.
  EXPECT_EQ(Get("/mobilemsg/newupd", "sendto=all&newtitle=x", "ann", "annpw").status, QH_NOT_FOUND);
  // Neither refused request may have created the public board.
  EXPECT_FALSE(Exists("msg/_public"));
}

}  // namespace
}  // namespace qh::test
