/*
 * Tests the HTML-producing helpers against exact expected markup: page and table pieces, viewer
 * pages with their pop-up functions, address and script escaping, the folder and file cells of an
 * album page, and the randomised letter banner. WithCaptions supplies a RecordTable of caption
 * records from which FileCell takes its link texts. RandomLetters is tested twice: once with a
 * scripted draw function whose calls and bounds are checked in order, and once with the process's
 * own generator, where only the shape of each cell is checked with a regular expression.
 */
#include <gtest/gtest.h>

#include <deque>
// GCC 12 gives a false -Wmaybe-uninitialized for the std::function inside
// <regex> at -O2; the warning is about the library's code, not this file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>

#include "common/html/html_builders.h"
#include "common/html/html_escape.h"
#include "common/support/language.h"

namespace qh {
namespace {

// Captions the cells and links look up, each with a text that shows its key.
class WithCaptions : public ::testing::Test {
 protected:
  // Each record maps an "en_" name to a text; the cells below show Full, Small, Normal, Edit and
  // Download taken from here.
  RecordTable captions_ = {
      "{name=en_FullSize}{text=Full}", "{name=en_Small}{text=Small}",
      "{name=en_Normal}{text=Normal}", "{name=en_edit}{text=Edit}",
      "{name=en_download}{text=Download}",
  };
};

TEST(HtmlPage, PageStartAndTablePieces) {
  struct Case {
    std::string got, want;
  };
  // HtmlTableStart's first argument adds the opening Center tag, its spacing value fills both
  // cellspacing and cellpadding, and the width becomes a percentage; HtmlCell puts its attribute
  // text right after "<TD " and leaves the cell open; BreaksToHtml turns CRLF into "<br>\n", a
  // lone CR into "<br>", and leaves markup alone.
  const Case cases[] = {
      {HtmlPageStart("Playing x", "#ffffff"),
       "<HTML><HEAD><TITLE>Playing x</TITLE></HEAD>\r\n<BODY bgcolor=\"#ffffff\">"},
      {HtmlTableStart(true, "red", 5, 80),
       "<Center><TABLE bgcolor=\"red\" cellspacing=\"5\" cellpadding=\"5\" width=\"80%\">\r\n"},
      {HtmlTableStart(false, "", 0, 100),
       "<TABLE bgcolor=\"\" cellspacing=\"0\" cellpadding=\"0\" width=\"100%\">\r\n"},
      {HtmlCell("", ""), "<TD >"},
      {HtmlCell("colspan=\"2\"", "x"), "<TD colspan=\"2\">x"},
      {HtmlRowStart() + HtmlRowEnd() + HtmlCellEnd(), "<TR></TR></TD>"},
      {HtmlTableEnd() + HtmlPageEnd(), "</TABLE></CENTER></BODY></HTML>"},
      {EscapeQuotes("it's 'x'"), "it\\'s \\'x\\'"},
      {BreaksToHtml("a\r\nb\rc<i>"), "a<br>\nb<br>c<i>"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(HtmlPage, ViewerPageStartForDesktopCarriesTheFourPopups) {
  // Size 120 opens a 320 by 100 window without scroll bars; 320, 400 and 640 open resizable,
  // scrolling windows of 360 by 360, 440 by 440 and 660 by 600.
  const std::string want =
      "<HTML><HEAD><TITLE>Album</TITLE><SCRIPT>"
      "function openpage120(url){window.open (url,\"Viewer\",\"width=320,height=100,location=0,"
      "menubar=0,resizable=0,scrollbars=0,status=1,titlebar=1,toolbar=0,screenX=50,left=50,"
      "screenY=30,top=50\")}"
      "function openpage320(url){window.open (url,\"Viewer\",\"width=360,height=360,location=0,"
      "menubar=0,resizable=1,scrollbars=1,status=1,titlebar=1,toolbar=0,screenX=50,left=50,"
      "screenY=30,top=50\")}"
      "function openpage400(url){window.open (url,\"Viewer\",\"width=440,height=440,location=0,"
      "menubar=0,resizable=1,scrollbars=1,status=1,titlebar=1,toolbar=0,screenX=50,left=50,"
      "screenY=30,top=50\")}"
      "function openpage640(url){window.open (url,\"Viewer\",\"width=660,height=600,location=0,"
      "menubar=0,resizable=1,scrollbars=1,status=1,titlebar=1,toolbar=0,screenX=50,left=50,"
      "screenY=30,top=50\")}"
      "</SCRIPT></HEAD>\r\n<BODY bgcolor=\"#000000\">\r\n";
  EXPECT_EQ(HtmlViewerPageStart("Album", "#000000", false), want);
  // The script block must be exactly the four OpenPageFunction results in the order 120, 320, 400,
  // 640, cut from the first "function" up to "</SCRIPT>".
  EXPECT_EQ(OpenPageFunction(120) + OpenPageFunction(320) + OpenPageFunction(400) +
                OpenPageFunction(640),
            want.substr(want.find("function"), want.find("</SCRIPT>") - want.find("function")));
  // A size without a pop-up gives an empty string, not a default window.
  EXPECT_EQ(OpenPageFunction(200), "");
}

TEST(HtmlPage, ViewerPageStartForMobileIgnoresTheTitle) {
  // In mobile mode the XHTML Mobile prologue takes the place of the title and the script; the body
  // line is the same as on the desktop.
  EXPECT_EQ(HtmlViewerPageStart("Album", "white", true),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<!DOCTYPE html PUBLIC \"-//OPENWAVE//DTD XHTML Mobile 1.0//EN\"\r\n"
            "\"http://www.wapforum.org/DTD/xhtml-mobile10.dtd\">\r\n"
            "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\">\r\n\r\n"
            "<HTML><HEAD></HEAD>\r\n<BODY bgcolor=\"white\">\r\n");
}

TEST(HtmlAddress, KeepsAsciiPathsAndEncodesWhatBreaksMarkupOrLeavesAscii) {
  // ASCII letters, digits, spaces and slashes pass unchanged; quote, apostrophe, angle brackets,
  // ampersand, hash, question mark, percent, backslash, CR and DEL become %XX in upper-case hex,
  // and every non-ASCII byte is encoded on its own, whether or not it is valid UTF-8.
  const std::pair<std::string, std::string> cases[] = {
      {"/photos/2004/My Holiday.jpg", "/photos/2004/My Holiday.jpg"},
      {"/a\"b'c<d>e&f#g?h%i\\j\r", "/a%22b%27c%3Cd%3Ee%26f%23g%3Fh%25i%5Cj%0D"},
      // Every byte of a non-ASCII name, so the browser asks for exactly these bytes.
      {"/caf\xC3\xA9/", "/caf%C3%A9/"},
      {"/\xF0\x9F\x8C\x85 x", "/%F0%9F%8C%85 x"},
      // A name that is not UTF-8 (Latin-1 on disk) still reaches its file.
      {"/K\xF6ln.jpg", "/K%F6ln.jpg"},
      {"/del\x7F", "/del%7F"},
  };
  for (const auto& [address, expected] : cases) EXPECT_EQ(EscapeAddress(address), expected) << address;
}

TEST_F(WithCaptions, FolderCellLinksToTheFirstPage) {
  // The link is the base, a slash, the escaped folder name and plist.0-10, so a base that ends in
  // a slash gives a doubled one; the shown name is HTML-escaped and follows the font text.
  EXPECT_EQ(FolderCell("/photos/", "2004", "<font>"),
            "<TD><center><IMAGE SRC=\"\\styles\\folder.gif\"><A HREF=\"/photos//2004/plist.0-10\">"
            "<DIV><font>2004<A></center><TD>");
  EXPECT_EQ(FolderCell("/p", "<b>&'", ""),
            "<TD><center><IMAGE SRC=\"\\styles\\folder.gif\"><A HREF=\"/p/%3Cb%3E%26%27/plist.0-10\">"
            "<DIV>&lt;b&gt;&amp;&#39;<A></center><TD>");
}

TEST_F(WithCaptions, FileCellPicksTheCellByExtension) {
  struct Case {
    std::string name;
    bool edit;
    std::string want;
  };
  // Pictures get a ".xix.jpg" thumbnail plus Full, Small and Normal links, the last two opening
  // ".x32.jpg" and ".x64.jpg" in the 320 and 640 pop-ups; edit adds a "?edit=title" link. Sound
  // opens the 120 pop-up in play mode; other files get an icon by extension, case ignored, and a
  // name shortened by ShortFileName.
  const Case cases[] = {
      {"holiday.JPG", false,
       "<TD ><A HREF=\"/ph/holiday.JPG\" target=\"_blank\">"
       "<IMAGE SRC=\"/ph/holiday.JPG.xix.jpg\" border=\"0\"alt=\"D\"><DIV><f>Full<A></DIV>"
       "<A HREF=\"javascript:openpage320('/ph/holiday.JPG.x32.jpg')\"><DIV><f>Small<A>"
       "<A HREF=\"javascript:openpage640('/ph/holiday.JPG.x64.jpg')\"><DIV><f>Normal<A></TD>"},
      {"a.gif", true,
       "<TD ><A HREF=\"/ph/a.gif\" target=\"_blank\">"
       "<IMAGE SRC=\"/ph/a.gif.xix.jpg\" border=\"0\"alt=\"D\"><DIV><f>Full<A></DIV>"
       "<A HREF=\"javascript:openpage320('/ph/a.gif.x32.jpg')\"><DIV><f>Small<A>"
       "<A HREF=\"javascript:openpage640('/ph/a.gif.x64.jpg')\"><DIV><f>Normal<A>"
       "<A HREF=\"javascript:openpage320('/ph/a.gif?edit=title')\"><DIV><f>Edit<A></TD>"},
      {"song.mp3", true,
       "<TD align=center><A HREF=\"javascript:openpage120('/ph/song.mp3?edit=play')\">"
       "<IMAGE SRC=\"\\styles\\music.gif\" border=\"0\"alt=\"D\"><DIV><f>song.mp3<A>"
       "<DIV><A HREF=\"/ph/song.mp3\" download><f>Download</A></TD>"},
      {"notes", false,
       "<TD align=center><A HREF=\"/ph/notes\" target=\"_blank\">"
       "<IMAGE SRC=\"\\styles\\misc.gif\" border=\"0\"alt=\"D\"><DIV><f>notes<A></TD>"},
      {"clip.MPEG", false,
       "<TD align=center><A HREF=\"/ph/clip.MPEG\" target=\"_blank\">"
       "<IMAGE SRC=\"\\styles\\video.gif\" border=\"0\"alt=\"D\"><DIV><f>clip.MPEG<A></TD>"},
      {"abcdefghijklmno", false,
       "<TD align=center><A HREF=\"/ph/abcdefghijklmno\" target=\"_blank\">"
       "<IMAGE SRC=\"\\styles\\misc.gif\" border=\"0\"alt=\"D\"><DIV><f>abcdefghijk..<A></TD>"},
  };
  // The base "/ph" has no trailing slash; FileCell inserts it.
  for (const Case& c : cases) EXPECT_EQ(FileCell(captions_, "/ph", c.name, "D", "<f>", c.edit), c.want) << c.name;
}

// Phone pictures and videos: WebP and AVIF are shown as they are; HEIC is
// shown as its JPEG at the normal size, and downloaded; a video opens the
// player pop-up from its frame. Extensions that only contain a new one's
// letters keep the cell they had.
TEST_F(WithCaptions, FileCellShowsPhonePicturesAndVideos) {
  // HEIC's main link goes to its ".x64.jpg" and a separate link downloads the file itself; the MOV
  // cell opens the 640 pop-up in play mode over its frame.
  const std::pair<std::string, std::string> cases[] = {
      {"a.webp",
       "<TD ><A HREF=\"/ph/a.webp\" target=\"_blank\">"
       "<IMAGE SRC=\"/ph/a.webp.xix.jpg\" border=\"0\"alt=\"D\"><DIV><f>Full<A></DIV>"
       "<A HREF=\"javascript:openpage320('/ph/a.webp.x32.jpg')\"><DIV><f>Small<A>"
       "<A HREF=\"javascript:openpage640('/ph/a.webp.x64.jpg')\"><DIV><f>Normal<A></TD>"},
      {"IMG_1.HEIC",
       "<TD ><A HREF=\"/ph/IMG_1.HEIC.x64.jpg\" target=\"_blank\">"
       "<IMAGE SRC=\"/ph/IMG_1.HEIC.xix.jpg\" border=\"0\"alt=\"D\"><DIV><f>Full<A></DIV>"
       "<A HREF=\"javascript:openpage320('/ph/IMG_1.HEIC.x32.jpg')\"><DIV><f>Small<A>"
       "<A HREF=\"javascript:openpage640('/ph/IMG_1.HEIC.x64.jpg')\"><DIV><f>Normal<A>"
       "<DIV><A HREF=\"/ph/IMG_1.HEIC\" download><f>Download</A></DIV></TD>"},
      {"clip.MOV",
       "<TD align=center><A HREF=\"javascript:openpage640('/ph/clip.MOV?edit=play')\">"
       "<SPAN class=\"qh-video\"><IMAGE SRC=\"/ph/clip.MOV.xix.jpg\" border=\"0\"alt=\"D\">"
       "<SPAN class=\"qh-play\">&#9654;</SPAN></SPAN><DIV><f>clip.MOV</A></DIV>"
       "<DIV><A HREF=\"/ph/clip.MOV\" download><f>Download</A></DIV></TD>"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(FileCell(captions_, "/ph", name, "D", "<f>", false), want) << name;
  // For these types the check is only that the cell shows a generated ".xix.jpg" image.
  for (const char* name : {"b.avif", "c.heif", "d.mp4", "e.m4v", "f.webm"})
    EXPECT_NE(FileCell(captions_, "/ph", name, "D", "", false).find(".xix.jpg"), std::string::npos) << name;
  // ".av" is part of ".avi" (video icon), ".mp" of ".mp3" (a sound); ".he",
  // ".we", ".m4" are in no list.
  for (const auto& [name, icon] : {std::pair{"x.av", "video.gif"}, {"x.he", "misc.gif"}, {"x.we", "misc.gif"},
                                   {"x.m4", "misc.gif"}, {"x.mp", "music.gif"}})
    EXPECT_NE(FileCell(captions_, "/ph", name, "D", "", false).find(std::string("\\styles\\") + icon), std::string::npos)
        << name;
}

// The extension is looked up inside each icon's list, so fragments like ".wp" and ".htt" still
// match, while an empty extension matches no list and gets misc.gif.
TEST(HtmlCells, IconListsAreSubstringsAndEmptyMatchesNothing) {
  const std::pair<std::string, std::string> cases[] = {
      {".txt", "textfile.gif"}, {".wp", "textfile.gif"}, {".htt", "htmlfile.gif"},
      {".pdf", "pdffile.gif"},  {".tar", "zipfile.gif"}, {".mov", "video.gif"},
      {".exe", "misc.gif"},     {"", "misc.gif"},
  };
  for (const auto& [ext, icon] : cases) EXPECT_EQ(FileIconFor(ext), icon) << ext;
}

TEST(HtmlCells, ShortNameCountsCharactersNotBytes) {
  EXPECT_EQ(ShortFileName("abcdefghijk"), "abcdefghijk");
  // Eleven characters are the most kept; a twelfth makes the name eleven characters plus "..".
  EXPECT_EQ(ShortFileName("abcdefghijkl"), "abcdefghijk..");
  // Eleven two-byte letters and one more: cut after the eleventh letter, not mid-letter.
  std::string accented;
  for (int i = 0; i < 12; ++i) accented += "\xC3\xA9";
  EXPECT_EQ(ShortFileName(accented), accented.substr(0, 22) + "..");
  // Four-byte emoji, and a stray byte that counts as one character.
  std::string emoji;
  for (int i = 0; i < 12; ++i) emoji += "\xF0\x9F\x93\xB7";
  // 44 bytes are eleven four-byte characters.
  EXPECT_EQ(ShortFileName(emoji), emoji.substr(0, 44) + "..");
  // The byte after "K" counts as one character, so the eleven kept are "K", that byte and nine
  // more.
  EXPECT_EQ(ShortFileName("K\xF6ln-2024-05.jpg"), "K\xF6ln-2024-0..");
}

TEST(HtmlEscape, ShowsBytesThatAreNotUtf8AsTheReplacementCharacter) {
  // Valid multi-byte sequences pass unchanged; only the markup characters become entities.
  EXPECT_EQ(HtmlEscape("Gr\xC3\xBC\xC3\x9F""e & <K\xC3\xB6ln>"), "Gr\xC3\xBC\xC3\x9F""e &amp; &lt;K\xC3\xB6ln&gt;");
  // A stray lead byte must not swallow the quote after it.
  EXPECT_EQ(HtmlEscape("K\xF6ln\xE3\"x"), "K\xEF\xBF\xBDln\xEF\xBF\xBD&quot;x");
}

TEST_F(WithCaptions, FileCellEscapesNamesAndDescriptionsFromDisk) {
  // Name and description come from disk, so each must be escaped for the context it lands in.
  const std::string cell = FileCell(captions_, "/ph", "it's<x>.jpg", "\"Beach\" & <sun>\r\nMay", "", true);
  EXPECT_NE(cell.find("<A HREF=\"/ph/it%27s%3Cx%3E.jpg\" target=\"_blank\">"), std::string::npos);
  // In the script string the address's own '%' is escaped too: a javascript:
  // address is percent-decoded before it runs.
  EXPECT_NE(cell.find("openpage320('/ph/it\\x2527s\\x253Cx\\x253E.jpg?edit=title')"), std::string::npos) << cell;
  // The description is escaped for the attribute, but its CRLF is kept as it is.
  EXPECT_NE(cell.find("alt=\"&quot;Beach&quot; &amp; &lt;sun&gt;\r\nMay\">"), std::string::npos);
  // No raw tag from the name survives anywhere in the cell.
  EXPECT_EQ(cell.find("<x>"), std::string::npos);

  const std::string sound = FileCell(captions_, "/m", "a<b>.mp3", "", "", false);
  // A sound cell's caption is its name, escaped like any other text.
  EXPECT_NE(sound.find("<DIV>a&lt;b&gt;.mp3<A>"), std::string::npos);
}

TEST(EscapeScriptString, EscapesWhatCanEndTheStringOrTheAttributeOnly) {
  // A backslash is doubled; quote, apostrophe, ampersand, angle brackets and control characters
  // become \xHH, a percent becomes \x25, and non-ASCII bytes pass unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"/photos/2004/Beach day.jpg", "/photos/2004/Beach day.jpg"},
      {"Zoë's \"x\"", "Zo\xC3\xAB\\x27s \\x22x\\x22"},
      {"a\\b%27&<>", "a\\\\b\\x2527\\x26\\x3C\\x3E"},
      {"line\r\n\t", "line\\x0D\\x0A\\x09"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(EscapeScriptString(text), expected) << text;
}

TEST(RandomLetters, DrawsPlacementColourAndSpacingPerCharacter) {
  // Per letter: placement (then a second placement draw unless the first is 9),
  // colour, trailing blank. A blank draws no colour.
  std::deque<int> script = {9, 3, 5,        // 'a': bottom, red, no blank
                            2, 9, 9,        // ' ': top, blank after
                            0, 0, 1, 0};    // 'b': plain cell, #ff7f00
  // Every bound passed to the draw function is recorded, so both the number and the order of the
  // draws can be checked.
  std::vector<int> bounds;
  auto draw = [&](int bound) {
    bounds.push_back(bound);
    int v = script.front();
    script.pop_front();
    return v;
  };
  // The letters come out lower-cased, each in its own cell.
  EXPECT_EQ(RandomLetters("A B", draw),
            "<table cellspace=\"0\" cellpadding=\"0\" ><tr height = \"70\">"
            "<td valign=\"bottom\"><font bgcolor = \"white\" face=\"Comic Sans MS,verdana\" "
            "size = \"6\" color=\"red\"><B>a</B></td>"
            "<td valign=\"top\">&nbsp </td>"
            "<td><font bgcolor = \"white\" face=\"Comic Sans MS,verdana\" size = \"6\" "
            "color=\"#ff7f00\"><B>b</B></td>"
            "</tr></table>");
  // Placement and blank draws use bound 10 and colour draws bound 9: 'a' draws 10, 9, 10; the
  // space draws 10, 10, 10 with no colour; 'b' draws 10, 10, 9, 10.
  EXPECT_EQ(bounds, (std::vector<int>{10, 9, 10, 10, 10, 10, 10, 10, 9, 10}));
  // Every scripted value has been used, so there was neither a missing nor an extra draw.
  EXPECT_TRUE(script.empty());
}

TEST(RandomLetters, ProcessGeneratorGivesOneWellFormedCellPerCharacter) {
  // Four characters, one of them two bytes long, must give exactly four cells.
  const std::string out = RandomLetters("Hi \xC3\xA9");
  const std::regex cell(
      "<td( valign=\"(top|bottom)\")?>(&nbsp|<font bgcolor = \"white\" face=\"Comic Sans "
      "MS,verdana\" size = \"6\" color=\"(yellow|#ff7f00|red|blue|#00ff00|#9932cd)\"><B>"
      "(h|i|\xC3\xA9)</B>) ?</td>");
  const std::string head = "<table cellspace=\"0\" cellpadding=\"0\" ><tr height = \"70\">";
  ASSERT_EQ(out.substr(0, head.size()), head);
  std::string rest = out.substr(head.size());
  // Each match has to start at the front of what is left and consumes exactly one cell.
  for (int i = 0; i < 4; ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(rest, m, cell, std::regex_constants::match_continuous)) << rest;
    rest = m.suffix();
  }
  // Only the closing tags remain, so no extra cells were written.
  EXPECT_EQ(rest, "</tr></table>");
}

}  // namespace
}  // namespace qh
