// Reading: the message page, the read stamp, listings and shared views.
#include "common/records/records.h"
#include "notes_fixture.h"
#include "server/http/url.h"

namespace qh::test {
namespace {

using NotesReadTest = NotesTest;

// One well-formed message: a header line of brace fields, then body lines, each ended by CR LF.
constexpr const char* kMessage =
    "{title=Hello}{from=ann}{magnet=mag2.gif}{colour=pink}{stamp=20:00 12 Dec 2026}\r\n"
    "line one\r\nline two\r\n";

TEST_F(NotesReadTest, OpeningShowsTheMessagePageAndStampsTheFirstReadingOnce) {
  // Mode 0444 makes the file read-only, yet the test still expects the read stamp to be written on
  // opening.
  Write("msg/_family/X000000.txt", kMessage);
  ::chmod(Path("msg/_family/X000000.txt").c_str(), 0444);
  // plist is carried into the Previous, Reply and Delete links. shared is absent from the query
  // and so appears empty in each link.
  const NotesReply reply =
      Get("/mobilemsg/open", "folder=_family/&file=X000000.txt&plist=/mobilemsg/plist.0-8", "bob", "bobpw");
  const std::string f = Font();
  const std::string page =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE html PUBLIC \"-//OPENWAVE//DTD XHTML Mobile 1.0//EN\" "
      "\"http://www.wapforum.org/DTD/xhtml-mobile10.dtd\"><html xmlns=\"http://www.w3.org/1999/xhtml\" "
      "xml:lang=\"en\"><head><style type=\"text/css\">\r\n.nowrap {white-space:nowrap}\r\n"
      ".unread {white-space:nowrap; color:black; font-weight: bold}\r\n.read   {color:gray}\r\n"
      ".dheading {color:black; font-size:small}.cheading {text-align: center ; color:black; font-size:small}"
      "</style><TITLE>Message Viewer</TITLE></head><body bgcolor=\"pink\">"
      "<a class=\"dheading\" HREF=\"/mobilemsg/plist.0-8?shared=\">Previous</A> "
      "<p><a class=\"dheading\" HREF=\"/mobilemsg/reply?folder=_family/&file=X000000.txt&plist=/mobilemsg/plist.0-8&shared=\">Reply</A> "
      "<a class=\"dheading\" HREF=\"/mobilemsg/delete?folder=_family/&file=X000000.txt&plist=/mobilemsg/plist.0-8&shared=\">Delete</A>"
      "</center></p><p class=\"dheading\">" + f + "From: ann</p><p class=\"dheading\" >" + f +
      "20:00 12 Dec 2026</p><p class=\"dheading\" >" + f + "Subject: " + f + "Hello</p><HR>"
      "<p class=\"read\" >" + f + "line one<br>\nline two<br></p></BODY></HTML>\r\n";
  // The whole response is compared byte for byte, with Content-Length computed from the expected
  // page.
  EXPECT_EQ(reply.bytes, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                             std::to_string(page.size()) + "\r\n\r\n" + page);
  // After the first opening, a read field with the clock's time (20:30:00) is appended to the
  // header and the file is rewritten as shown.
  const std::string after =
      "{title=Hello}{from=ann}{magnet=mag2.gif}{colour=pink}{stamp=20:00 12 Dec 2026}"
      "{read=20:30:00 12 Dec 2026}\r\nline one\r\nline two\r\r\n";
  EXPECT_EQ(Read("msg/_family/X000000.txt"), after);
  EXPECT_FALSE(Unread("msg/_family/X000000.txt"));

  // Moving the clock on by an hour and opening again must leave the file byte-identical, so only
  // the first reading is stamped.
  notes::Clock().now = [] { return kNow + 3600; };
  Get("/mobilemsg/open", "folder=_family/&file=X000000.txt", "bob", "bobpw");
  EXPECT_EQ(Read("msg/_family/X000000.txt"), after);
}

// A file whose first line has neither title nor from is sent as text/plain after the XHTML
// prologue. It is not stamped as read, as the unchanged file shows. With no folder argument, the
// file is looked up in the caller's own folder, msg/bob.
TEST_F(NotesReadTest, AFileWithoutTitleAndSenderIsShownAsPlainText) {
  Write("msg/bob/X000005.txt", "just text\r\nmore\r\n");
  const NotesReply reply = Get("/mobilemsg/open", "file=X000005.txt", "bob", "bobpw");
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE html PUBLIC \"-//OPENWAVE//DTD XHTML Mobile "
      "1.0//EN\"\r\n\"http://www.wapforum.org/DTD/xhtml-mobile10.dtd\">\r\n<html "
      "xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\">\r\n\r\njust text\r\nmore\r";
  EXPECT_EQ(reply.bytes, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                             std::to_string(text.size()) + "\r\n\r\n" + text);
  EXPECT_EQ(Read("msg/bob/X000005.txt"), "just text\r\nmore\r\n");
}

TEST_F(NotesReadTest, OnlyMessageFilesOpen) {
  Write("msg/bob/photo.jpg", "jpeg");
  // photo.jpg is not a message name, so open refuses it even though the file exists; such files
  // are reached by their own path.
  EXPECT_EQ(Get("/mobilemsg/open", "file=photo.jpg", "bob", "bobpw").status, QH_NOT_FOUND);
}

TEST_F(NotesReadTest, VisitorTextIsEscapedOnEveryPage) {
  // Every header field and body line holds markup. No user is given, so a visitor reads the public
  // board. None of the markup may appear raw on the open page, the shared listing or the reply
  // form.
  Write("msg/_public/X000000.txt",
        "{title=<script>alert(1)</script>}{from=<b>eve</b>}{colour=\"><x}{stamp=<i>}\r\n"
        "a<img src=x onerror=y>\r\nb&c\r\n");
  const std::string open = Get("/mobilemsg/open", "folder=_public&file=X000000.txt").bytes;
  EXPECT_EQ(open.find("<script>"), std::string::npos);
  EXPECT_EQ(open.find("<img"), std::string::npos);
  EXPECT_EQ(open.find("<b>eve"), std::string::npos);
  EXPECT_EQ(open.find("\"><x"), std::string::npos);
  // The title is escaped as a whole, so &lt; and &gt; replace each angle bracket.
  EXPECT_NE(open.find("&lt;script&gt;alert(1)&lt;/script&gt;</p>"), std::string::npos);
  // The body is escaped first, then its line breaks become markup.
  EXPECT_NE(open.find("a&lt;img src=x onerror=y&gt;<br>\nb&amp;c<br></p>"), std::string::npos);

  const std::string listing = Get("/mobilemsg/plist.0-8", "shared=shared").bytes;
  // In the listing, sender and title are escaped inside the link text, which reads count, sender,
  // then quoted title.
  EXPECT_NE(listing.find("1 &lt;b&gt;eve&lt;/b&gt; \"&lt;script&gt;alert(1)&lt;/script&gt;\"</a>"),
            std::string::npos)
      << listing;
  const std::string reply = Get("/mobilemsg/reply", "folder=_public&file=X000000.txt").bytes;
  EXPECT_EQ(reply.find("<script>"), std::string::npos);
  EXPECT_EQ(reply.find("<img"), std::string::npos);
}

// plist and shared come back inside href attributes. A quote followed by a tag in either must be
// escaped so it cannot close the attribute and open an element.
TEST_F(NotesReadTest, ArgumentsReturnedInLinksCannotLeaveTheirAttribute) {
  Write("msg/_public/X000000.txt", kMessage);
  const std::string page =
      Get("/mobilemsg/open", "folder=_public&file=X000000.txt&plist=%22%3E%3Cscript%3E&shared=%22%3E%3Cb%3E").bytes;
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(page.find("\"><b>"), std::string::npos);
}

TEST_F(NotesReadTest, APersonalListingPagesTwentyMessagesByEight) {
  // Twenty posts to bob give X000000 to X000019. plist.8-8 yields the second page of eight, shown
  // as 9-16 of 20.
  for (int i = 0; i < 20; ++i) PostMessage("bob", "m" + std::to_string(i), "x", "ann", "annpw");
  const std::string page = Body(Get("/mobilemsg/plist.8-8", "", "bob", "bobpw"));
  EXPECT_NE(page.find("(9-16 of 20)"), std::string::npos);
  // Access keys restart at 1 on each page and all eight entries are unread, so keys 1 to 8 appear
  // and 9 does not.
  for (int n = 1; n <= 8; ++n) {
    EXPECT_NE(page.find("<p><a class=\"unread\" accesskey=\"" + std::to_string(n) + "\" href="),
              std::string::npos);
  }
  EXPECT_EQ(page.find("accesskey=\"9\""), std::string::npos);
  // The counter file is never listed as an entry.
  EXPECT_EQ(page.find("_settings.txt"), std::string::npos);
  EXPECT_TRUE(page.ends_with("</br></span></BODY></HTML>\r\n"));
}

TEST_F(NotesReadTest, TheSharedViewShowsTheBoardsTheCallerMayRead) {
  // Each case states which of the three boards the caller's shared listing should show.
  Write("msg/_friends/X000000.txt", "{title=forfriends}{from=a}\r\nx\r\n");
  Write("msg/_family/X000000.txt", "{title=forfamily}{from=a}\r\nx\r\n");
  Write("msg/_public/X000000.txt", "{title=forall}{from=a}\r\nx\r\n");
  // A file ending in .xix.jpg (the thumbnail form in the upload tests) must stay out of the
  // listing in every case.
  Write("msg/_public/pic.jpg.xix.jpg", "thumbnail");
  struct Case {
    std::string user, password;
    bool friends, family, everyone;
  } cases[] = {
      {"", "", false, false, true},           // a visitor sees the public board
      {"gus", "guspw", false, false, false},  // a guest does not
      {"bob", "bobpw", true, true, true},
      {"cat", "catpw", true, false, true},
      {"bob", "wrong", false, false, true},   // a wrong password is a visitor
  };
  for (const Case& c : cases) {
    const std::string page = Get("/mobilemsg/plist.0-8", "shared=shared", c.user, c.password).bytes;
    EXPECT_EQ(page.find("forfriends") != std::string::npos, c.friends) << c.user;
    EXPECT_EQ(page.find("forfamily") != std::string::npos, c.family) << c.user;
    EXPECT_EQ(page.find("forall") != std::string::npos, c.everyone) << c.user;
    EXPECT_EQ(page.find("xix.jpg"), std::string::npos);
  }
}

// The address of the link whose text holds the given words.
std::string LinkBefore(const std::string& page, const std::string& words) {
  // The link is the last href=" before the words. The search runs on a lowercased copy so that
  // HREF also matches; positions agree because ASCII lowering keeps the length. The result is
  // empty when either is missing. Example: in <a href="/x">a b with words "a b", href is at 3, the
  // address starts at 9 and ends before the quote at 11, giving "/x".
  const size_t text = page.find(words);
  const size_t href = AsciiLower(page).rfind("href=\"", text);
  if (text == std::string::npos || href == std::string::npos) return {};
  return page.substr(href + 6, page.find('"', href + 6) - href - 6);
}

// Only the names the board gives messages are read as messages. A file named
// otherwise is listed as the file it is, whatever its first line claims, and
// its link, decoded as the server decodes paths, names exactly that file (not
// the one whose name differs by a '+' read as a blank).
TEST_F(NotesReadTest, OtherFilesAreListedAsFilesUnderTheirOwnNames) {
  // Two names differ only by '+' against a blank. Both files claim a message header, but neither
  // name is a message name, so the listing must show file names and never the title "Plus note".
  Write("msg/bob/a+b & c#1 50%.txt", "{title=Plus note}{from=ann}\r\nx\r\n");
  Write("msg/bob/a b & c#1 50%.txt", "{title=Decoy}{from=ann}\r\nx\r\n");
  const std::string listing = Body(Get("/mobilemsg/plist.0-8", "", "bob", "bobpw"));
  EXPECT_EQ(listing.find("Plus note"), std::string::npos) << listing;
  // In the listing the name is HTML-escaped (& as &amp;), and the '(' after it ties the match to
  // the entry itself.
  const std::string link = LinkBefore(listing, "a+b &amp; c#1 50%.txt(");
  ASSERT_TRUE(link.starts_with("/mobilemsg/")) << listing;
  // Decoded as a path, '+' stays a plus, so the link must serve the plus file and not the decoy
  // with the blank.
  const NotesReply file = Get(UrlDecodePath(link), "", "bob", "bobpw");
  EXPECT_EQ(file.status, QH_SEND_DOC);
  EXPECT_TRUE(file.document_path.ends_with("/msg/bob/a+b & c#1 50%.txt")) << file.document_path;
  // The same name sent through open is refused, because it is not a message name.
  EXPECT_EQ(Get("/mobilemsg/open", "file=a%2Bb+%26+c%231+50%25.txt", "bob", "bobpw").status, QH_NOT_FOUND);
}

// A visitor's personal listing is empty, shown as 1-0 of 0, and the public board must not leak
// into it.
TEST_F(NotesReadTest, AVisitorHasNoPersonalFolder) {
  Write("msg/_public/X000000.txt", "{title=forall}{from=a}\r\nx\r\n");
  const std::string page = Body(Get("/mobilemsg/plist.0-8"));
  EXPECT_NE(page.find("(1-0 of 0)"), std::string::npos);
  EXPECT_EQ(page.find("_public"), std::string::npos);
}

TEST_F(NotesReadTest, FormsIndexAndPlayer) {
  // The new-message form must show the sender and carry the defaults pink and mag3.gif as hidden
  // fields. Every user and board must be offered as a receiver.
  const std::string form = Body(Get("/mobilemsg/new", "", "bob", "bobpw"));
  EXPECT_NE(form.find("<FORM Action=\"/mobilemsg/newupd\" method=\"POST\"><p class=\"dheading\">" + Font() +
                      "From: bob</p>"),
            std::string::npos);
  EXPECT_NE(form.find("<INPUT TYPE=\"HIDDEN\" NAME=\"colour\" VALUE=\"pink\">"
                      "<INPUT TYPE=\"HIDDEN\" NAME=\"magnet\" VALUE=\"mag3.gif\">"),
            std::string::npos);
  for (const char* option : {"ann", "bob", "family", "friends", "all"}) {
    EXPECT_NE(form.find(std::string("\"") + option + "\""), std::string::npos) << option;
  }

  Write("msg/bob/X000000.txt", "{title=Hi}{from=ann}\r\nbody\r\n");
  // The reply form carries NEWREPLY as a hidden field and prefixes the title with re:.
  const std::string reply = Body(Get("/mobilemsg/reply", "file=X000000.txt", "bob", "bobpw"));
  EXPECT_NE(reply.find("<INPUT TYPE=\"HIDDEN\" Name=\"NEWREPLY\" Value=\"NEWREPLY\">"), std::string::npos);
  EXPECT_NE(reply.find("re:Hi"), std::string::npos);

  // The index is handed over as a document from the program folder, so document_path is checked
  // rather than bytes.
  const NotesReply index = Get("/mobilemsg/index");
  EXPECT_EQ(index.status, QH_SEND_DOC);
  EXPECT_EQ(index.document_path, program_ + "usr/messagesindex.html");

  const std::string upload = Body(Get("/mobilemsg/additem", "", "bob", "bobpw"));
  EXPECT_NE(upload.find("<form action=\"/mobilemsg/newitem\" method=\"post\" enctype=\"multipart/form-data\">\r\n"
                        "<input type=\"hidden\" name=\"from\" value=\"bob\"/>\r\n"),
            std::string::npos);

  // edit=play on a stored file's path returns a player page that embeds that same path, instead of
  // serving the file.
  const std::string player = Body(Get("/mobilemsg/_public/song.mp3", "edit=play"));
  EXPECT_NE(player.find("<TITLE>Now playing: song.mp3</TITLE>"), std::string::npos);
  EXPECT_NE(player.find("<embed src=\"/mobilemsg/_public/song.mp3\" AUTOSTART=true  Height=\"50\" width=\"280\" "
                        "PLAYCOUNT=1 LOOP=1>"),
            std::string::npos);
}

}  // namespace
}  // namespace qh::test
