// The text frame and posting: what is shown, what the log keeps, and that a
// typed line stays text.
#include <gtest/gtest.h>

#include "rooms_fixture.h"

namespace qh::rooms::test {
namespace {

// Drives the rooms library's text frame and chat posting through the fixture's Get and Post
// helpers, as ann and bob in a Lounge whose groups field names admin, family and friends. Each
// test starts from the users and room record written by SetUp. It then checks the page that comes
// back, the room's chat log on disk and the room's lastupdate. Font and ScriptEnds let checks
// discount what the style's chat font adds, since the pages copy that font unchanged into their
// heads.
class ChatTextTest : public RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    // ann's textcolour is what wraps her posted lines in a blue font tag; bob has none.
    users_ = {"{user=ann}{password=pw}{groups=family}{textcolour=blue}",
              "{user=bob}{password=pw}{groups=friends}"};
    // The fixed lastupdate is what the refresh URLs are compared against.
    WriteRooms({"{roomname=Lounge}{description=Den}{default=deny}{groups=admin-family-friends}"
                "{current=}{lastupdate=20261212190000}"});
  }
  Reply Text(std::string_view params) { return Get("ann", "pw", "/rooms/text", params); }
  // The style's chat font, which the pages write as it is.
  std::string Font() const { return GetField(FindRecord(style_, "section", "chat"), "font"); }
  // Script end tags a page holds besides those the style's font brings into its head.
  size_t ScriptEnds(const std::string& body) const {
    // Taking out the font's own end tags leaves only those the page wrote. Tests expect 1, so
    // neither typed text nor a reloaded user frame may add another.
    return Count(body, "</script>") - Count(Font(), "</script>");
  }
};

TEST_F(ChatTextTest, ShowsTheNewest31LinesNewestFirstAndKeeps30) {
  RecordTable log;
  // Forty lines, line0 to line39, written oldest first.
  for (int i = 0; i < 40; ++i) log.push_back("{user=bob}{says=line" + std::to_string(i) + ".}");
  Write("rooms/Lounge.db.txt", "");
  ASSERT_TRUE(SaveRecordList(Path("rooms/Lounge.db.txt"), log));

  const Reply reply = Text("roomname=Lounge");
  ASSERT_EQ(reply.status, QH_WILL_SEND_MYSELF);
  const std::string body = reply.Body();
  // Each shown line has one "<TD>-</TD>" cell, so 31 cells mean line9 through line39, which is why
  // line8 is absent.
  EXPECT_EQ(Count(body, "<TD>-</TD>"), 31u);
  EXPECT_LT(body.find("line39."), body.find("line38."));
  EXPECT_NE(body.find("line9."), std::string::npos);
  EXPECT_EQ(body.find("line8."), std::string::npos);

  // The log on disk keeps one line fewer than was shown: line10 through line39. line9 is shown but
  // dropped.
  const RecordTable kept = ChatLog("Lounge");
  ASSERT_EQ(kept.size(), 30u);
  EXPECT_EQ(kept.front(), "{user=bob}{says=line10.}");
  EXPECT_EQ(kept.back(), "{user=bob}{says=line39.}");
}

TEST_F(ChatTextTest, TheFrameWritesTheChatIntoTheVisibleFrame) {
  Write("rooms/Lounge.db.txt", "{user=bob}{says=hi}\r\n");
  const std::string font = Font();
  // Inside a script string: quotes escaped, no end tag of a script.
  std::string quoted;
  // Builds the font as it must appear inside a JavaScript string. A backslash goes before each
  // double quote, and one goes after the '<' of any "</script", so that tag becomes "<\/script".
  for (size_t i = 0; i < font.size(); ++i) {
    if (font[i] == '"') quoted += '\\';
    quoted += font[i];
    if (font.compare(i, 8, "</script") == 0) quoted += '\\';
  }
  // The expected page has a head with the font and a 5-second refresh that carries back roomname,
  // cmd=ann/ and the room's lastupdate. It then has a script that reloads the user frame and one
  // that rewrites ChatVisible with the single log line, with the quoted font before the name and
  // before the text.
  const std::string page =
      "<HTML><HEAD>" + font +
      "<TITLE>RoomText</TITLE><META HTTP-EQUIV=\"Refresh\" CONTENT=\"5;URL=/rooms/text?"
      "roomname=Lounge&cmd=ann/&lastupdate=20261212190000\" target=\"ChatText\"></HEAD>"
      "<SCRIPT>{parent.parent.chatusers.location=\"/rooms/users?roomname=Lounge\";}</SCRIPT>"
      "<script language=\"JavaScript\">\r\n<!--\r\nparent.ChatVisible.document.open();\r\n"
      R"(parent.ChatVisible.document.writeln("<BODY bgcolor=\"#eef8f5\" >");)" "\r\n"
      R"(parent.ChatVisible.document.writeln("<TABLE bgcolor=\"#eef8f5\">");)" "\r\n"
      R"(parent.ChatVisible.document.writeln("<TR><TD align=\"left\">)" + quoted +
      "bob</TD><TD>-</TD><TD>" + quoted + "hi</TD></TR>\");\r\n"
      "parent.ChatVisible.document.close();\r\n//--></script></TABLE></CENTER></BODY></HTML>\r\n";
  // The whole body is compared, so any change of markup fails here.
  EXPECT_EQ(Text("roomname=Lounge").Body(), page);
}

TEST_F(ChatTextTest, RewritesTheVisibleFrameOnlyWhenTheRoomChanged) {
  // cmd and lastupdate match what the room holds, so nothing counts as changed. Only the refresh
  // comes back, with the same URL.
  Reply same = Text("roomname=Lounge&cmd=ann/&lastupdate=20261212190000");
  EXPECT_EQ(same.Body().find("document.open"), std::string::npos);
  EXPECT_NE(same.Body().find("CONTENT=\"5;URL=/rooms/text?roomname=Lounge&cmd=ann/"
                             "&lastupdate=20261212190000\""),
            std::string::npos);
  // The user list did not change either, so it is not reloaded.
  EXPECT_EQ(same.Body().find("chatusers.location"), std::string::npos);

  // Moves the clock on so that the lastupdate the post writes, the value Ago(0) gives, differs
  // from SetUp's.
  now_ += 7;
  ASSERT_EQ(Post("bob", "pw", "/rooms/active-Lounge", "roomname=Lounge&sendchat=hello&sendchattx=")
                .status,
            QH_WILL_SEND_MYSELF);
  EXPECT_EQ(GetField(Room("Lounge"), "lastupdate"), Ago(0));

  // The caller still sends the old stamp. Because the room's stamp is newer, the visible frame is
  // rewritten and the refresh carries the new stamp.
  const Reply changed = Text("roomname=Lounge&cmd=ann/bob/&lastupdate=20261212190000");
  const std::string body = changed.Body();
  EXPECT_NE(body.find("parent.ChatVisible.document.open();"), std::string::npos);
  EXPECT_NE(body.find("hello"), std::string::npos);
  EXPECT_NE(body.find("&lastupdate=" + Ago(0) + "\""), std::string::npos);
}

TEST_F(ChatTextTest, AskclearThenDoclearLeavesOneSweptLine) {
  Write("rooms/Lounge.db.txt", "{user=bob}{says=one}\r\n{user=bob}{says=two}\r\n");
  // askclear only asks: the Yes link sits inside a script string with its quotes escaped, no
  // refresh would replace the question, and the log is untouched.
  const Reply ask = Text("roomname=Lounge&cmd=askclear");
  EXPECT_NE(ask.Body().find("Clear all the chat text?<br><A HREF=\\\"/rooms/text?roomname=Lounge"
                            "&cmd=doclear\\\" target=\\\"ChatText\\\">Yes</A>"),
            std::string::npos);
  EXPECT_EQ(ask.Body().find("Refresh"), std::string::npos);
  EXPECT_EQ(ChatLog("Lounge").size(), 2u);

  now_ += 3;
  const Reply clear = Text("roomname=Lounge&cmd=doclear");
  EXPECT_EQ(clear.status, QH_WILL_SEND_MYSELF);
  EXPECT_EQ(GetField(Room("Lounge"), "lastupdate"), Ago(0));  // other windows redraw too
  // Both old lines are gone; one line in the caller's name replaces them.
  EXPECT_EQ(ChatLog("Lounge"),
            RecordTable{"{user=ann}{says=The chat has been cleared.<font size=\"-2\" "
                        "color=\"black\"> <20:00>}"});
  // The user frame reload travels inside a script string without ending the script.
  EXPECT_NE(clear.Body().find("chatusers.location=\\\"/rooms/users?roomname=Lounge\\\";}<\\/SCRIPT>"),
            std::string::npos);
  EXPECT_EQ(ScriptEnds(clear.Body()), 1u);
}

TEST_F(ChatTextTest, TypedTextIsStoredAsOneFieldAndShownAsText) {
  // Mixes markup, the braces that delimit record fields, both quote kinds, a backslash and a
  // script end tag.
  const std::string typed = "<b>hi</b> {x} } \"q\" 'a' \\ </script>";
  const std::string body = "roomname=Lounge&sendchat=" +
                           std::string("%3Cb%3Ehi%3C%2Fb%3E+%7Bx%7D+%7D+%22q%22+%27a%27+%5C+"
                                       "%3C%2Fscript%3E%0D%0Anext") +
                           "&sendchattx=";
  const Reply reply = Post("ann", "pw", "/rooms/active-Lounge", body);
  ASSERT_EQ(reply.status, QH_WILL_SEND_MYSELF);

  const RecordTable log = ChatLog("Lounge");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(GetField(log[0], "user"), "ann");
  // <, >, {, }, " and ' become entities, so neither the record nor the page can be broken, and the
  // backslash stays. CR and LF each become a blank, giving the two spaces before "next".
  EXPECT_EQ(GetField(log[0], "says"),
            "<font color=\"blue\">&lt;b&gt;hi&lt;/b&gt; &#123;x&#125; &#125; &quot;q&quot; "
            "&#39;a&#39; \\ &lt;/script&gt;  next<font size=\"-2\" color=\"black\"> <20:00>");
  EXPECT_EQ(reply.Body().find("<b>hi"), std::string::npos);
  EXPECT_EQ(ScriptEnds(reply.Body()), 1u);
}

TEST_F(ChatTextTest, RefusesCallersWhoAreNotSignedInOrNotAllowed) {
  // gus belongs only to guest, which the room's groups field does not name; dan is in family but
  // disabled.
  users_.push_back("{user=gus}{password=pw}{groups=guest}");
  users_.push_back("{user=dan}{password=pw}{groups=family}{enabled=disabled}");
  struct Case {
    const char* user;
    const char* password;
  };
  // The cases are no credentials, a wrong password, a group not allowed, a disabled user and an
  // unknown user.
  for (const Case& c : {Case{"", ""}, Case{"ann", "wrong"}, Case{"gus", "pw"}, Case{"dan", "pw"},
                        Case{"nobody", "pw"}}) {
    SCOPED_TRACE(c.user);
    EXPECT_EQ(Get(c.user, c.password, "/rooms/text", "roomname=Lounge").status, QH_NOT_AUTHORISED);
    EXPECT_EQ(Post(c.user, c.password, "/rooms/active-Lounge", "roomname=Lounge&sendchat=x")
                  .status,
              QH_NOT_AUTHORISED);
  }
  // Nothing of theirs was written: no line, no presence, no new lastupdate.
  EXPECT_TRUE(ChatLog("Lounge").empty());
  EXPECT_EQ(GetField(Room("Lounge"), "current"), "");
  EXPECT_EQ(GetField(Room("Lounge"), "lastupdate"), "20261212190000");
  EXPECT_EQ(GetField(User("gus"), "roomlast"), "");
}

}  // namespace
}  // namespace qh::rooms::test
