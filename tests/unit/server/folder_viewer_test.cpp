/*
 * Drives the folder viewer end to end against a temporary program folder and a published album
 * folder, and compares each reply byte for byte with HTML rebuilt here from literal cell, heading
 * and foot helpers. The fixture writes the language, style, server, virtual-folder and user files,
 * then builds a Server that reads them. Request maps a target the way the dispatcher would, and
 * Answer runs the viewer, waiting on the io_context when a thumbnail is made later. The tests
 * cover paging, parent links, escaping of names inside links and pop-up scripts, title editing,
 * the player pop-up, thumbnails and what is left to the dispatcher. ScanCacheTest checks that
 * pages built from a kept scan equal those from a cache that keeps nothing.
 */
#include "server/folders/viewer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include "common/files/app_path.h"
#include "common/files/document_title.h"
#include "common/files/file_list.h"
#include "common/files/folder_scan.h"
#include "common/html/html_page.h"
#include "common/image/jpeg_codec.h"
#include "common/records/record_file.h"
#include "server/request_mapping.h"
#include "server/folders/viewer_list.h"
#include "server/folders/document_path.h"
#include "support/reply_bytes.h"
#include "server/folders/scan_cache.h"
#include "server/server.h"

namespace qh {
namespace {

namespace fs = std::filesystem;

// These must equal the font and colour the style sheet written in SetUp gives, since expected
// pages embed them literally.
constexpr const char* kFont = "<font size=\"2\">";
constexpr const char* kBackground = "#fff3e0";

// Prepends the HTTP/1.0 head the viewer's pages carry, with Content-Length counting the body's
// bytes.
std::string PageHead(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n\r\n" + body;
}

// Builds a 128-byte ID3v1 trailer: "TAG", then title, artist and album at 30 bytes each, a 4-byte
// year, a 30-byte comment and one genre byte. Each field is cut or padded with NULs to 30 bytes.
std::string Id3Tag(const std::string& title, const std::string& artist, const std::string& album) {
  auto field = [](std::string s) {
    s.resize(30, '\0');
    return s;
  };
  return "TAG" + field(title) + field(artist) + field(album) + "2004" + field("") + "\x11";
}

// Makes a real JPEG of a known size so thumbnail sizes can be checked after decoding; each colour
// byte is (x + y) & 0xFF.
std::string Jpeg(int width, int height) {
  RgbImage image;
  image.Allocate(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * 3; ++x) image.Row(y)[x] = static_cast<uint8_t>((x + y) & 0xFF);
  std::string out;
  EncodeJpeg(image, 90, out);
  return out;
}

// A listed entry as the page must show it, taken from the folder scan.
struct Listed {
  std::string name;
  std::string description;  // caption, date and size as the cell's alt text holds them
  // Chooses a folder cell instead of a picture cell when building expected cells.
  bool is_folder = false;
};

// The cells of a folder page, written out literally.
std::string PictureCell(const std::string& link, const std::string& alt, bool edit) {
  // Cell order is full-size link with thumbnail image, then the Small and Normal pop-ups.
  // Administrators also get an Edit title pop-up, and the tags are written exactly as the page
  // writes them.
  std::string cell = "<TD ><A HREF=\"" + link + "\" target=\"_blank\"><IMAGE SRC=\"" + link +
                     ".xix.jpg\" border=\"0\"alt=\"" + alt + "\"><DIV>" + kFont + "Full size<A></DIV>" +
                     "<A HREF=\"javascript:openpage320('" + link + ".x32.jpg')\"><DIV>" + kFont +
                     "Small<A><A HREF=\"javascript:openpage640('" + link + ".x64.jpg')\"><DIV>" +
                     kFont + "Normal<A>";
  if (edit)
    cell += "<A HREF=\"javascript:openpage320('" + link + "?edit=title')\"><DIV>" + kFont + "Edit title<A>";
  return cell + "</TD>";
}

// A sound cell opens the player pop-up through "?edit=play" and shows the name, followed by a
// direct download link.
std::string SoundCell(const std::string& link, const std::string& shown, const std::string& alt) {
  return "<TD align=center><A HREF=\"javascript:openpage120('" + link +
         "?edit=play')\"><IMAGE SRC=\"\\styles\\music.gif\" border=\"0\"alt=\"" + alt + "\"><DIV>" +
         kFont + shown + "<A><DIV><A HREF=\"" + link + "\" download>" + kFont + "Download</A></TD>";
}

// A sub-folder cell links to the first ten items of that folder through "plist.0-10".
std::string FolderCellText(const std::string& address, const std::string& name) {
  return "<TD><center><IMAGE SRC=\"\\styles\\folder.gif\"><A HREF=\"" + address + "/" + name +
         "/plist.0-10\"><DIV>" + kFont + name + "<A></center><TD>";
}

// from and to count from 1: the first page of 23 items reads 1 to 10 of 23.
std::string Heading(const std::string& parent, int from, int to, int total) {
  return std::string("<TABLE bgcolor=\"") + kBackground + "\"><TR><TD width=\"200\"><B>" + parent +
         "</B></TD><TD>" + kFont + "Showing items " + std::to_string(from) + " to " +
         std::to_string(to) + " of " + std::to_string(total) + "</TD></TR></TABLE>";
}

// previous or next is left empty on the first or last page, leaving an empty table cell.
std::string Foot(const std::string& previous, const std::string& numbers, const std::string& next) {
  return std::string("</CENTER></TABLE><center><table bgcolor=\"") + kBackground + "\"><tr><td>" +
         previous + "</td><td>" + kFont + numbers + "</td><td>" + next +
         "</td></tr></table></center> </BODY></HTML>\r\n";
}

std::string AlbumPage(const std::string& heading, const std::string& cells, const std::string& foot) {
  return HtmlViewerPageStart("Photo Album", kBackground, false) + "<CENTER>\r\n" + heading +
         "<TABLE bgcolor=\"" + kBackground + "\"><TR>" + cells + foot;
}

// Each test gets its own program folder, album folder and Server, all rebuilt in SetUp.
class FolderViewerTest : public ::testing::Test {
 protected:
  // The folder name carries the process id so parallel runs do not share files. SetProgramFolder
  // must run before the Server is built because the Server reads the settings there. ann is in
  // admin, bob in friends, and both use password "pw".
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("qh-viewer-" + std::to_string(::getpid()));
    app_ = base_ / "app";
    photos_ = base_ / "photos";
    fs::create_directories(app_ / "settings");
    fs::create_directories(app_ / "lang");
    fs::create_directories(app_ / "styles/default");
    fs::create_directories(app_ / "www");
    fs::create_directories(photos_);
    WriteApp("lang/english",
             "{name=en_PhotoAlbumViewer}{text=Photo Album}\r\n{name=en_displayitems}{text=Showing items}\r\n"
             "{name=en_displayitemsto}{text=to}\r\n{name=en_displayitemsof}{text=of}\r\n"
             "{name=en_FullSize}{text=Full size}\r\n{name=en_Small}{text=Small}\r\n"
             "{name=en_Normal}{text=Normal}\r\n{name=en_edit}{text=Edit title}\r\n"
             "{name=en_download}{text=Download}\r\n{name=en_Next}{text=Next}\r\n"
             "{name=en_Previous}{text=Previous}\r\n{name=en_title}{text=Title}\r\n"
             "{name=en_OK}{text=OK}\r\n{name=en_playing}{text=Now playing:}\r\n"
             "{name=en_UpdatedTitle}{text=The title has been saved.}\r\n"
             "{name=en_unabletoUpdate}{text=Sorry, the title could not be saved.}\r\n");
    WriteApp("styles/default/style.sheet.txt",
             std::string("{section=album}{bgcolor=") + kBackground + "}{font=" + kFont + "}\r\n");
    WriteApp("settings/system.db.txt", "{const=serverconf}{language=english}{style=default}\r\n");
    WriteApp("settings/virtual.db.txt", "{virtual=photos}{directory=" + photos_.string() +
                                            "}{type=album}{default=allow}\r\n");
    WriteApp("settings/user.db.txt",
             "{user=ann}{password=pw}{groups=admin}\r\n{user=bob}{password=pw}{groups=friends}\r\n");
    SetProgramFolder(app_.string());
    server_ = std::make_unique<Server>(io_);
    // The shared scan cache outlives tests, so it is cleared to stop a scan kept from an earlier
    // test's folder being reused.
    SharedScanCache().Clear();
  }
  void TearDown() override {
    // The server is dropped before its files are removed.
    server_.reset();
    SharedScanCache().Clear();
    fs::remove_all(base_);
  }
  void WriteApp(const std::string& relative, const std::string& bytes) {
    // Binary mode keeps the "\r\n" line ends byte for byte.
    std::ofstream(app_ / relative, std::ios::binary) << bytes;
  }
  void WritePhoto(const std::string& relative, const std::string& bytes) {
    fs::create_directories((photos_ / relative).parent_path());
    std::ofstream(photos_ / relative, std::ios::binary) << bytes;
  }
  // Names are zero-padded, so 23 pictures are p01.jpg to p23.jpg, and each file's contents differ.
  void WritePictures(int count) {
    for (int i = 1; i <= count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "p%02d.jpg", i);
      WritePhoto(name, "picture " + std::to_string(i));
    }
  }

  // The request as the dispatcher hands it over: path mapped, folder resolved.
  RequestContext Request(const std::string& target, const std::string& user = "",
                         const std::string& password = "pw") {
    qh::Request http;
    http.method = "GET";
    http.peer_address = "127.0.0.1";
    // Only the first '?' splits path from query.
    const size_t query = target.find('?');
    http.path = target.substr(0, query);
    if (query != std::string::npos) http.query = target.substr(query + 1);
    http.user_name = user;
    // A password is sent only with a user name; an empty user is an anonymous visitor.
    http.password = user.empty() ? "" : password;
    RequestContext request(http);
    request.language = server_->languages().Site();
    request.settings = server_->settings();
    MapRequest(*server_, request);
    // The folder kind and rule are copied into the access record as the dispatcher does before the
    // viewer judges rights.
    request.access.folder_kind = request.folder().folder_kind;
    request.access.folder_record = request.folder().rule;
    return request;
  }
  // The viewer's answer; a thumbnail made on the pool is waited for and its
  // reply and log status put where a page's would be.
  RouteOutcome Answer(RequestContext& request) {
    const RouteOutcome outcome = AnswerFolderViewer(*server_, request);
    // A thumbnail made on the pool sets reply_later instead of a reply; the callback stores what
    // it delivers in the request.
    if (request.reply_later) {
      bool done = false;
      request.reply_later([&](Reply reply, std::string status) {
        request.reply = std::move(reply);
        request.log_status = std::move(status);
        done = true;
      });
      // restart is needed because an earlier run may have left the io_context stopped. The loop
      // ends when the reply arrives or no handler runs for ten seconds.
      io_.restart();
      while (!done && io_.run_one_for(std::chrono::seconds(10))) {
      }
      EXPECT_TRUE(done);
    }
    return outcome;
  }
  std::string Get(const std::string& target, const std::string& user = "") {
    RequestContext request = Request(target, user);
    EXPECT_EQ(Answer(request), RouteOutcome::kReplySet) << target;
    EXPECT_TRUE(request.reply.has_value()) << target;
    return test::ReplyBytes(request);
  }

  // The folder's items in scan order, as the page describes them.
  std::vector<Listed> Listing(const fs::path& folder) {
    // The expected page order comes from a scan of the folder itself, keeping only what
    // IsAlbumItem accepts.
    TFileList list;
    ScanFolder(list, "", folder.string(), "");
    std::vector<Listed> items;
    for (int i = 0; i < list.Count(); ++i) {
      if (!IsAlbumItem(list.Name(i))) continue;
      // The alt text joins caption, date and size on separate lines, with " bytes" after the size.
      items.push_back({list.Name(i),
                       list.Description(i) + "\r\n" + list.DateText(i) + "\r\n" + list.SizeText(i) + " bytes",
                       list.IsFolder(i)});
    }
    return items;
  }
  // Cells first..last of a folder of pictures and folders, five to a row. The
  // folder address ends in '/' and the cells add another before each name.
  std::string Cells(const std::vector<Listed>& items, size_t first, size_t last,
                    const std::string& address, bool edit) {
    std::string cells;
    // The row break is counted from first: cells 0 to 9 break before cell 5, and cells 20 to 22
    // fit in one row.
    for (size_t i = first; i <= last; ++i) {
      if (i > first && (i - first) % 5 == 0) cells += "</TR><TR>";
      const Listed& item = items[i];
      cells += item.is_folder ? FolderCellText(address, item.name)
                              : PictureCell(address + "/" + item.name, item.description, edit);
    }
    return cells;
  }

  fs::path base_, app_, photos_;
  asio::io_context io_;
  std::unique_ptr<Server> server_;
};

TEST_F(FolderViewerTest, FirstPageOfTwentyThreePicturesShowsTenInTwoRowsWithNextLink) {
  WritePictures(23);
  // Stored thumbnails, an upper-case stray thumbnail and Thumbs.db are not album items, so the
  // listing still holds just the 23 pictures.
  WritePhoto("p01.jpg.xix.jpg", "stored thumbnail");
  WritePhoto("P02.JPG.X32.JPG", "stray thumbnail");
  WritePhoto("Thumbs.db", "cache");
  const std::vector<Listed> items = Listing(photos_);
  ASSERT_EQ(items.size(), 23u);

  // The current page is an unlinked number; each other page links to its start offset, (page - 1)
  // * 10, so page 3 is plist.20-10.
  const std::string numbers = std::string(kFont) + "<font size = \"2\">1" +
                              "<A HREF=\"/photos/plist.10-10\">" + kFont + "2 <A>\r\n" +
                              "<A HREF=\"/photos/plist.20-10\">" + kFont + "3 <A>\r\n";
  const std::string next =
      "<A HREF=\"/photos/plist.10-10\"><IMAGE SRC=\"/styles/next.gif\" border=\"0\" alt=\"Next\"></A>";
  // At the top folder the parent link points back at the folder itself.
  const std::string parent = std::string("<A HREF=\"/photos/plist.0-10\">") + kFont + "\\photos\\</a>";
  const std::string expected = AlbumPage(Heading(parent, 1, 10, 23), Cells(items, 0, 9, "/photos/", false),
                                         Foot("", numbers, next));
  EXPECT_EQ(Get("/photos/plist.0-10"), PageHead(expected));
  // The folder's own address and its index.html stand for the first page.
  EXPECT_EQ(Get("/photos/"), PageHead(expected));
  EXPECT_EQ(Get("/photos"), PageHead(expected));
  EXPECT_EQ(Get("/photos/index.html"), PageHead(expected));
}

TEST_F(FolderViewerTest, LastPageShowsTheRestWithPreviousLinkAndNoNextLink) {
  WritePictures(23);
  const std::vector<Listed> items = Listing(photos_);
  const std::string numbers = std::string("<A HREF=\"/photos/plist.0-10\">") + kFont + "1 <A>\r\n" +
                              "<A HREF=\"/photos/plist.10-10\">" + kFont + "2 <A>\r\n" + kFont +
                              "<font size = \"2\">3";
  const std::string previous =
      "<A HREF=\"/photos/plist.10-10\"><IMAGE SRC=\"/styles/prev.gif\" border=\"0\" alt=\"Previous\"></A>";
  const std::string parent = std::string("<A HREF=\"/photos/plist.0-10\">") + kFont + "\\photos\\</a>";
  // Offset 20 of 23 leaves items 21 to 23, so only three cells and no next link.
  const std::string expected = AlbumPage(Heading(parent, 21, 23, 23), Cells(items, 20, 22, "/photos/", false),
                                         Foot(previous, numbers, ""));
  RequestContext request = Request("/photos/plist.20-10");
  ASSERT_EQ(Answer(request), RouteOutcome::kReplySet);
  EXPECT_EQ(test::ReplyBytes(request), PageHead(expected));
  // The page asks for a log line, under the folder's address.
  EXPECT_EQ(request.log_status, "200");
  EXPECT_EQ(request.log_address, "/photos/");
}

// ann and bob see the same page except for the edit links, which only the administrator gets.
TEST_F(FolderViewerTest, NestedFolderLinksToItsParentAndListsSubFoldersAndEditLinksForAdmins) {
  WritePhoto("2004/beach.jpg", "picture");
  // One picture and one empty sub-folder make two items, so the page reads 1 to 2 of 2.
  fs::create_directories(photos_ / "2004/summer");
  const std::vector<Listed> items = Listing(photos_ / "2004");
  ASSERT_EQ(items.size(), 2u);
  const std::string parent = std::string("<A HREF=\"/photos/plist.0-10\">") + kFont + "\\photos\\2004\\</a>";
  const std::string numbers = std::string(kFont) + "<font size = \"2\">1";
  for (bool admin : {false, true}) {
    const std::string expected = AlbumPage(Heading(parent, 1, 2, 2), Cells(items, 0, 1, "/photos/2004/", admin),
                                           Foot("", numbers, ""));
    EXPECT_EQ(Get("/photos/2004/plist.0-10", admin ? "ann" : "bob"), PageHead(expected)) << admin;
    EXPECT_EQ(Get("/photos/2004/", admin ? "ann" : "bob"), PageHead(expected)) << admin;
  }
}

// The link drops the last folder, collapses the doubled slash and percent-encodes a quote. The
// text is percent-decoded and HTML-escaped, so "a%20b" shows as "a b".
TEST_F(FolderViewerTest, ParentLinkWalksUpOneFolder) {
  struct Case {
    const char* address;
    const char* link;
    const char* text;
  };
  const Case cases[] = {
      {"/photos/", "/photos", "\\photos\\"},
      {"/photos/2004/", "/photos", "\\photos\\2004\\"},
      {"/photos/2004/summer/", "/photos/2004", "\\photos\\2004\\summer\\"},
      {"/photos//2004/", "/photos", "\\photos\\2004\\"},
      {"/photos/a%20b/", "/photos", "\\photos\\a b\\"},
      {"/photos/<i>&/", "/photos", "\\photos\\&lt;i&gt;&amp;\\"},
      {"/x\"y/", "/x%22y", "\\x&quot;y\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParentLink("F", c.address),
              std::string("<A HREF=\"") + c.link + "/plist.0-10\">F" + c.text + "</a>")
        << c.address;
  }
}

TEST_F(FolderViewerTest, MusicFolderShowsTagsEscapedInSoundCells) {
  // 200 filler bytes come before the tag, so the tag sits in the file's last 128 bytes.
  const std::string bytes = std::string(200, 'x') + Id3Tag("Blue <b>", "Ann & Co", "Best");
  WritePhoto("song.mp3", bytes);
  TFileList list;
  ScanFolder(list, "", photos_.string(), "");
  ASSERT_EQ(list.Count(), 1);
  // The alt text puts artist, album and title first, then an empty line, the date and the size.
  // Each tag field is HTML-escaped.
  const std::string alt = "Ann &amp; Co\r\nBest\r\nBlue &lt;b&gt;\r\n\r\n" + list.DateText(0) + "\r\n" +
                          std::to_string(bytes.size()) + " bytes";
  const std::string page = Get("/photos/plist.0-10");
  EXPECT_NE(page.find(SoundCell("/photos//song.mp3", "song.mp3", alt)), std::string::npos) << page;
  // No raw "<b>" may reach the page from the tag.
  EXPECT_EQ(page.find("<b>"), std::string::npos);
}

TEST_F(FolderViewerTest, VisitorNamesAreEscapedInCellsAndLinks) {
  // The quote and angle brackets must be percent-encoded in the link and never appear raw anywhere
  // on the page.
  WritePhoto("a\"b<c>.jpg", "picture");
  const std::string page = Get("/photos/plist.0-10");
  EXPECT_NE(page.find("<A HREF=\"/photos//a%22b%3Cc%3E.jpg\" target=\"_blank\">"), std::string::npos) << page;
  EXPECT_EQ(page.find("a\"b"), std::string::npos);
  EXPECT_EQ(page.find("<c>"), std::string::npos);
}

// What a browser runs for href="javascript:...": the attribute's character
// references decoded, then the address percent-decoded.
std::string ScriptOfLink(std::string href) {
  // &amp; is decoded last, so "&amp;lt;" becomes "&lt;" and not "<", as an attribute decoder would
  // do.
  for (const auto& [entity, ch] : {std::pair{"&quot;", "\""}, std::pair{"&#39;", "'"},
                                   std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}, std::pair{"&amp;", "&"}}) {
    for (size_t at; (at = href.find(entity)) != std::string::npos;) href.replace(at, std::strlen(entity), ch);
  }
  std::string out;
  for (size_t i = 0; i < href.size(); ++i) {
    // Only a '%' followed by two hex digits is decoded; any other '%' is kept as it is.
    if (href[i] == '%' && i + 2 < href.size() && std::isxdigit(href[i + 1]) && std::isxdigit(href[i + 2])) {
      out += static_cast<char>(std::stoi(href.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += href[i];
    }
  }
  return out;
}

// The value of the script call f('...') when the script is exactly that one
// call; nullopt when the string ends early or anything else follows it.
std::optional<std::string> SingleStringArgument(const std::string& script) {
  // The value starts after the first "('" and runs to the first unescaped quote of either kind.
  // "\xHH" gives one byte and any other backslash keeps the next character, so "f('a\x27b')" gives
  // "a'b".
  const size_t open = script.find("('");
  if (open == std::string::npos) return std::nullopt;
  std::string value;
  size_t i = open + 2;
  for (; i < script.size() && script[i] != '\'' && script[i] != '"'; ++i) {
    if (script[i] != '\\') {
      value += script[i];
    } else if (script.compare(i + 1, 1, "x") == 0 && i + 3 < script.size()) {
      value += static_cast<char>(std::stoi(script.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      value += script[++i];
    }
  }
  // Anything after the closing quote other than "')" means the string was ended early.
  if (script.substr(i) != "')") return std::nullopt;
  return value;
}

TEST_F(FolderViewerTest, QuoteInAFileNameCannotEndThePopUpScriptString) {
  // The first name tries to close the script string and the second mixes a backslash, a literal
  // "%41" and a double quote.
  WritePhoto("x');alert(1);('.jpg", "picture");
  WritePhoto("a\\b%41\".jpg", "picture");
  const std::string page = Get("/photos/plist.0-10", "ann");
  std::vector<std::string> values;
  // start skips past 'HREF="' and the extra 11 characters skip "javascript:", so only the script
  // text is decoded.
  for (size_t at = 0; (at = page.find("HREF=\"javascript:", at)) != std::string::npos; ++at) {
    const size_t start = at + 6, end = page.find('"', start);
    const std::string script = ScriptOfLink(page.substr(start + 11, end - start - 11));
    const std::optional<std::string> value = SingleStringArgument(script);
    ASSERT_TRUE(value) << script;
    values.push_back(*value);
  }
  // Every pop-up opens the address the cell's own link uses.
  for (const char* expected :
       {"/photos//x%27);alert(1);(%27.jpg.x32.jpg", "/photos//x%27);alert(1);(%27.jpg?edit=title",
        "/photos//a%5Cb%2541%22.jpg.x64.jpg"}) {
    EXPECT_NE(std::find(values.begin(), values.end(), expected), values.end()) << expected << "\n" << page;
  }
  // ann is an administrator, so each of the two pictures has Small, Normal and Edit title pop-ups:
  // six scripts.
  EXPECT_EQ(values.size(), 6u);
}

// The form sends a GET back to the picture's address with edit=update. A message row appears only
// when there is a message, and the title value is HTML-escaped.
std::string TitlePage(const std::string& path, const std::string& document, const std::string& message,
                      const std::string& title) {
  std::string body = std::string("<HTML><HEAD><TITLE>Edit title</TITLE></HEAD>\r\n<BODY bgcolor=\"") +
                     kBackground + "\">";
  body += "<FORM Action=\"" + path + "\" method=\"GET\" accept-charset=\"UTF-8\">";
  body += std::string("<Center><TABLE bgcolor=\"") + kBackground +
          "\" cellspacing=\"0\" cellpadding=\"0\" width=\"100%\">\r\n";
  body += "<TR><TD colspan=\"2\"><image src=\"" + path + ".x32.jpg\"></TD></TR>";
  body += "<INPUT TYPE=\"HIDDEN\" Name=\"edit\" Value=\"update\">";
  body += "<INPUT TYPE=\"HIDDEN\" Name=\"sourcedoc\" Value=\"" + document + "\">";
  if (!message.empty()) body += "<TR><TD colspan=\"2\">" + std::string(kFont) + message + "</TD></TR>";
  body += std::string("<TR><TD >") + kFont + "Title</TD><TD >" + kFont +
          "<INPUT TYPE=TEXT Name=\"Title\" size=\"30\" Value=\"" + title + "\" autocomplete=\"off\"></TD></TR>";
  body += "</TABLE></CENTER>";
  body += "<CENTER><input type=\"image\" src=\"\\styles\\yes.gif\" value=\"submit\" name=\"submit\" "
          "alt=\"OK\"></CENTER></FORM></BODY></HTML>";
  return PageHead(body);
}

TEST_F(FolderViewerTest, TitlePageShowsWritesAndReportsTitles) {
  WritePhoto("beach.jpg", "picture");
  const std::string document = (photos_ / "beach.jpg").string();
  // With no title stored, the field shows the file name, and the administrator's form carries the
  // server path as sourcedoc.
  EXPECT_EQ(Get("/photos/beach.jpg?edit=title", "ann"), TitlePage("/photos/beach.jpg", document, "", "beach.jpg"));

  // The sourcedoc value sent is "x", yet the title is written to the resolved file. "+" and %3C
  // decode to "Beach <b>", which is stored raw and shown escaped.
  EXPECT_EQ(Get("/photos/beach.jpg?edit=update&sourcedoc=x&Title=Beach+%3Cb%3E", "ann"),
            TitlePage("/photos/beach.jpg", document, "The title has been saved.", "Beach &lt;b&gt;"));
  EXPECT_EQ(ReadDocumentTitle(document), "Beach <b>");
  // Visitors who are not administrators never see the server's own path.
  for (const char* visitor : {"", "bob"}) {
    const std::string page = Get("/photos/beach.jpg?edit=title", visitor);
    EXPECT_EQ(page, TitlePage("/photos/beach.jpg", "/photos/beach.jpg", "", "Beach &lt;b&gt;")) << visitor;
    EXPECT_EQ(page.find(photos_.string()), std::string::npos);
  }

  const std::string missing = (photos_ / "gone.jpg").string();
  // A missing file cannot take a title, so the page reports failure and falls back to the file
  // name.
  EXPECT_EQ(Get("/photos/gone.jpg?edit=update&Title=x", "ann"),
            TitlePage("/photos/gone.jpg", missing, "Sorry, the title could not be saved.", "gone.jpg"));
}

TEST_F(FolderViewerTest, TitleChangeFromNonAdministratorIsRefusedAndNothingIsWritten) {
  WritePhoto("beach.jpg", "picture");
  const std::string document = (photos_ / "beach.jpg").string();
  for (const char* user : {"", "bob"}) {
    // Anonymous visitors and non-administrators get kNotAuthorised with no reply, and the title
    // stays empty.
    RequestContext request = Request("/photos/beach.jpg?edit=update&Title=Hacked", user);
    EXPECT_EQ(Answer(request), RouteOutcome::kNotAuthorised) << user;
    EXPECT_FALSE(request.reply.has_value());
  }
  RequestContext wrong_password = Request("/photos/beach.jpg?edit=update&Title=Hacked", "ann", "nope");
  EXPECT_EQ(Answer(wrong_password), RouteOutcome::kNotAuthorised);
  EXPECT_EQ(ReadDocumentTitle(document), "");
}

TEST_F(FolderViewerTest, PlayerPageEmbedsTheSound) {
  WritePhoto("my song.mp3", "music");
  const std::string body =
      std::string("<HTML><HEAD><TITLE>Now playing: my song.mp3</TITLE></HEAD>\r\n<BODY bgcolor=\"") +
      kBackground + "\"><Center><TABLE bgcolor=\"" + kBackground +
      "\" cellspacing=\"0\" cellpadding=\"0\" width=\"100%\">\r\n<TR><TD ><embed src=\"/photos/my song.mp3\" "
      "AUTOSTART=true  Height=\"50\" width=\"280\" PLAYCOUNT=1 LOOP=1></TD></TR></TABLE></CENTER></BODY></HTML>";
  // The %20 is decoded both in the embedded address and in the "Now playing" title.
  EXPECT_EQ(Get("/photos/my%20song.mp3?edit=play"), PageHead(body));
  // A style that names a head for the pop-up gets it before </HEAD>, and nothing else changes.
  const std::string head = "<link rel=\"stylesheet\" href=\"/styles/pages.css\" />";
  WriteApp("styles/default/style.sheet.txt", std::string("{section=album}{bgcolor=") + kBackground +
                                                 "}{font=" + kFont + "}\r\n{section=player}{head=" + head +
                                                 "}\r\n");
  // A new Server is built so the rewritten style sheet is read.
  server_ = std::make_unique<Server>(io_);
  std::string styled = body;
  styled.insert(styled.find("</HEAD>"), head);
  EXPECT_EQ(Get("/photos/my%20song.mp3?edit=play"), PageHead(styled));
}

TEST_F(FolderViewerTest, WhatIsNoPageIsLeftToTheDispatcher) {
  WritePhoto("beach.jpg", "picture");
  WritePhoto("2004/a.jpg", "picture");
  // A plain picture and a sub-folder address without a trailing slash are not pages, so they go
  // back to the dispatcher untouched.
  for (const char* target : {"/photos/beach.jpg", "/photos/2004",
                             // ".." once decoded thrice: the resolution refuses the document
                             "/photos/2004/%25252e%25252e", "/photos/2004/%25252e%25252e?edit=play"}) {
    RequestContext request = Request(target);
    EXPECT_EQ(Answer(request), RouteOutcome::kSendDocument) << target;
    EXPECT_FALSE(request.reply.has_value()) << target;
  }
}

TEST_F(FolderViewerTest, SmallThumbnailIsStoredUnloggedAndLargerOnesAreMadeEachTimeAndLogged) {
  // The request names the picture in other letter cases, and the stored file is still found.
  WritePhoto("Beach.JPG", Jpeg(400, 300));
  RequestContext small = Request("/photos/BEACH.JPG.XIX.JPG");
  ASSERT_EQ(Answer(small), RouteOutcome::kReplySet);
  // The small thumbnail is stored beside the picture and produces no log status.
  EXPECT_EQ(small.log_status, "");
  const std::string head = test::ReplyBytes(small);
  const size_t end = head.find("\r\n\r\n") + 4;
  const std::string jpeg = head.substr(end);
  EXPECT_EQ(head.substr(0, end), "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                      std::to_string(jpeg.size()) + "\r\n\r\n");
  int width = 0, height = 0;
  ASSERT_TRUE(ReadJpegSize(jpeg, width, height));
  // 400 by 300 scaled to width 100 keeps the 4:3 shape, giving 75.
  EXPECT_EQ(width, 100);
  EXPECT_EQ(height, 75);
  std::string stored;
  ASSERT_TRUE(ReadWholeFile(small.document().file, stored));
  EXPECT_EQ(stored, jpeg);

  RequestContext large = Request("/photos/beach.jpg.x32.jpg");
  ASSERT_EQ(Answer(large), RouteOutcome::kReplySet);
  EXPECT_EQ(large.log_status, "200");
  const std::string large_head = test::ReplyBytes(large);
  const std::string large_jpeg = large_head.substr(large_head.find("\r\n\r\n") + 4);
  ASSERT_TRUE(ReadJpegSize(large_jpeg, width, height));
  // The larger size gives 300 by 225, is not written to the folder, and is logged as 200.
  EXPECT_EQ(width, 300);
  EXPECT_EQ(height, 225);
  EXPECT_FALSE(fs::exists(photos_ / "beach.jpg.x32.jpg"));
}

TEST_F(FolderViewerTest, ThumbnailOfWhatIsNoPictureEndsAsNotFound) {
  WritePhoto("notes.txt", "text");
  WritePhoto("beach.jpg", Jpeg(40, 30));
  WritePhoto("beach.jpg.xix.jpg", Jpeg(40, 30));
  // Not a picture, a missing picture, and a thumbnail of a thumbnail all fall back to the
  // dispatcher, and no file is created.
  for (const char* target : {"/photos/notes.txt.xix.jpg", "/photos/missing.jpg.x64.jpg",
                             "/photos/beach.jpg.xix.jpg.xix.jpg"}) {
    RequestContext request = Request(target);
    EXPECT_EQ(Answer(request), RouteOutcome::kSendDocument) << target;
    EXPECT_FALSE(request.reply.has_value()) << target;
  }
  EXPECT_FALSE(fs::exists(photos_ / "beach.jpg.xix.jpg.xix.jpg"));
}

// Pages built from a kept scan must equal pages built from a fresh one.
class ScanCacheTest : public FolderViewerTest {
 protected:
  // Sleeps so each change lands at a later time than the scan before it.
  static void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }
  // Calls SendFolderPage directly with the given cache, bypassing the shared one.
  std::string Page(ScanCache& cache, const std::string& target, const std::string& user = "ann") {
    RequestContext request = Request(target, user);
    const std::string name = ExtractFileName(request.document().file);
    SendFolderPage(*server_, request, request.path(), name, cache);
    return test::ReplyBytes(request);
  }
  std::string Fresh(const std::string& target) {
    // With max_entries 0 nothing is kept, so every call scans anew.
    ScanCache uncached(ScanCache::Limits{.max_entries = 0});
    return Page(uncached, target);
  }
};

TEST_F(ScanCacheTest, KeptListGivesTheSamePageAsAFreshScanAfterEveryKindOfChange) {
  WritePictures(12);
  WritePhoto("song.mp3", std::string(200, 'x') + Id3Tag("One", "Ann", "Best"));
  Pause();
  // margin_ns 0 lets lists written just before count as settled, so a repeat page reuses the scan.
  ScanCache cache(ScanCache::Limits{.margin_ns = 0});
  const std::string first = Page(cache, "/photos/plist.0-10");
  EXPECT_EQ(first, Fresh("/photos/plist.0-10"));
  EXPECT_EQ(Page(cache, "/photos/plist.0-10"), first);
  EXPECT_EQ(cache.scans(), 1u);

  const std::vector<Listed> items = Listing(photos_);
  const auto find_file = [&](const char* ext, size_t within) {
    for (size_t i = 0; i < within; ++i)
      if (items[i].name.ends_with(ext)) return items[i].name;
    return std::string();
  };
  const std::string song = find_file(".mp3", items.size());
  // Only a picture among the first ten items, so the change shows on the first page.
  const std::string picture = find_file(".jpg", 10);  // on the first page
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"title written", [&] { WriteDocumentTitle((photos_ / picture).string(), "Sunset"); }},
      {"file rewritten", [&] { WritePhoto(picture, "other picture bytes"); }},
      {"tag rewritten, same size",
       [&] { WritePhoto(song, std::string(200, 'x') + Id3Tag("Two", "Bob", "Best")); }},
      {"made read-only", [&] { fs::permissions(photos_ / picture, fs::perms::owner_read); }},
      {"file added", [&] { WritePhoto("p99.jpg", "new"); }},
      {"file removed", [&] { fs::remove(photos_ / "p99.jpg"); }},
  };
  for (const Change& change : changes) {
    Pause();
    const size_t scans = cache.scans();
    change.apply();
    for (const char* target : {"/photos/plist.0-10", "/photos/plist.10-10"}) {
      const std::string kept = Page(cache, target);
      EXPECT_EQ(kept, Fresh(target)) << change.what << " " << target;
    }
    // Every kind of change must force at least one new scan.
    EXPECT_GT(cache.scans(), scans) << change.what;
  }
}

TEST_F(ScanCacheTest, ChangeToAFileNotShownNeedsNoNewScan) {
  WritePictures(20);
  Pause();
  ScanCache cache(ScanCache::Limits{.margin_ns = 0});
  Page(cache, "/photos/plist.0-10");
  const std::vector<Listed> items = Listing(photos_);
  Pause();
  // Item 15 is on the second page, so the first page is served from the kept scan (still 1 scan)
  // and the second page needs a new one (2).
  WriteDocumentTitle((photos_ / items[15].name).string(), "Elsewhere");
  EXPECT_EQ(Page(cache, "/photos/plist.0-10"), Fresh("/photos/plist.0-10"));
  EXPECT_EQ(cache.scans(), 1u);
  EXPECT_EQ(Page(cache, "/photos/plist.10-10"), Fresh("/photos/plist.10-10"));
  EXPECT_EQ(cache.scans(), 2u);
}

TEST_F(ScanCacheTest, ListsChangedWithinTheMarginAreReadAgain) {
  WritePictures(3);
  ScanCache cache;  // the default margin: files written just now prove nothing
  Page(cache, "/photos/plist.0-10");
  Page(cache, "/photos/plist.0-10");
  // Under the default margin, just-written files make the second page scan again: 2 scans.
  EXPECT_EQ(cache.scans(), 2u);
}

TEST_F(ScanCacheTest, KeepsNoMoreFoldersAndEntriesThanAllowed) {
  WritePictures(5);
  WritePhoto("2004/a.jpg", "a");
  Pause();
  // With room for one folder, alternating two folders evicts each time, so 4 pages make 4 scans.
  ScanCache one_folder(ScanCache::Limits{.max_folders = 1, .margin_ns = 0});
  for (int round = 0; round < 2; ++round) {
    Page(one_folder, "/photos/plist.0-10");
    Page(one_folder, "/photos/2004/plist.0-10");
  }
  EXPECT_EQ(one_folder.scans(), 4u);

  ScanCache small(ScanCache::Limits{.max_entries = 3, .margin_ns = 0});
  Page(small, "/photos/2004/plist.0-10");
  // 2004 holds one entry and is kept. photos holds 5 pictures plus the 2004 folder, 6 entries over
  // the limit of 3, so it is scanned both times and 2004 is reused: 3 scans.
  Page(small, "/photos/plist.0-10");  // 6 entries: too many to keep
  Page(small, "/photos/plist.0-10");
  Page(small, "/photos/2004/plist.0-10");
  EXPECT_EQ(small.scans(), 3u);
}

}  // namespace
}  // namespace qh
