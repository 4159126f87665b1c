// Names and tags in other scripts through the album, music, folder-list and
// title pages of the real server: pages say they are UTF-8, every address a
// page writes carries the name's bytes percent-encoded and reaches the file,
// and the text shows as the same letters.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/access/password.h"
#include "common/files/document_title.h"
#include "common/image/jpeg_codec.h"
#include "common/image/rgb_image.h"
#include "server_harness.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;

struct Name {
  std::string bytes;    // the name on disk
  std::string encoded;  // as a page's address must write it
};

const std::vector<Name> kPictures = {
    {"Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln.jpg", "Gr%C3%BC%C3%9Fe aus K%C3%B6ln.jpg"},
    {"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1.jpg", "%CE%91%CE%B8%CE%AE%CE%BD%CE%B1.jpg"},
    {"\xE5\xAF\x8C\xE5\xA3\xAB\xE5\xB1\xB1.jpg", "%E5%AF%8C%E5%A3%AB%E5%B1%B1.jpg"},
    {"\xF0\x9F\x8C\x85 sunrise.jpg", "%F0%9F%8C%85 sunrise.jpg"},
    // Written by an old program in Latin-1: not UTF-8, still reachable.
    {"K\xF6ln alt.jpg", "K%F6ln alt.jpg"},
};

const std::string kGreekFolder = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1";  // Ελλάδα
const std::string kGreekFolderEncoded = "%CE%95%CE%BB%CE%BB%CE%AC%CE%B4%CE%B1";

std::string SmallJpeg() {
  RgbImage image;
  image.Allocate(40, 30);
  for (int y = 0; y < image.height; ++y)
    for (size_t x = 0; x < image.Stride(); ++x) image.Row(y)[x] = static_cast<uint8_t>(x * 3 + y);
  std::string out;
  EncodeJpeg(image, 80, out);
  return out;
}

// A music file: a little noise and an ID3v1 tag with Latin-1 text.
std::string Mp3WithLatin1Tag() {
  auto field = [](std::string text, size_t width) {
    text.resize(width, '\0');
    return text;
  };
  return std::string(256, '\xFF') + "TAG" + field("Stra\xDF" "en", 30) + field("Bj\xF6rk", 30) +
         field("Caf\xE9", 30) + "1999" + field("", 30) + "\x0D";
}

class TextEncoding : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.WriteFile("settings/user.db.txt",
                      "{user=ann}{password=" + HashPassword("pw") + "}{groups=admin}\r\n");
    const std::string jpeg = SmallJpeg();
    for (const Name& name : kPictures) server_.WriteFile("content/photos/" + name.bytes, jpeg);
    server_.WriteFile("content/photos/" + kGreekFolder + "/" + kPictures[2].bytes, jpeg);
    server_.WriteFile("content/music/\xE9\x9F\xB3\xE6\xA5\xBD \xCE\xBC\xCE\xBF\xCF\x85\xCF\x83\xCE\xB9\xCE\xBA\xCE\xAE.mp3",
                      Mp3WithLatin1Tag());
    server_.WriteFile("content/K\xC3\xB6ln/readme.txt", "hello");
    const std::string content = (server_.dir() / "content").string();
    server_.WriteSettings("{firstrun=done}",
                          "");
    server_.WriteFile("settings/virtual.db.txt",
                      "{virtual=photos}{directory=" + content + "/photos}{type=album}{default=allow}\r\n"
                      "{virtual=music}{directory=" + content + "/music}{type=music}{default=allow}\r\n"
                      "{virtual=K\xC3\xB6ln}{directory=" + content + "/K\xC3\xB6ln}{type=folder}{default=allow}\r\n");
    server_.Start();
  }

  // A GET of an address taken from a page, with the blanks encoded as a browser sends them.
  std::string Get(std::string target) const {
    for (size_t blank = target.find(' '); blank != std::string::npos; blank = target.find(' '))
      target.replace(blank, 1, "%20");
    return server_.Get(target, BasicAuth("ann", "pw"));
  }
  static bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  ServerHarness server_;
};

TEST_F(TextEncoding, AlbumLinksCarryEncodedBytesAndReachEveryPicture) {
  const std::string answer = Get("/photos/plist.0-20");
  ASSERT_EQ(answer.rfind("HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n", 0), 0u) << answer;
  const std::string page = ServerHarness::Body(answer);
  for (const Name& name : kPictures) {
    const std::string link = "/photos//" + name.encoded;
    EXPECT_TRUE(Has(page, "<A HREF=\"" + link + "\" target=\"_blank\">")) << name.encoded;
    EXPECT_TRUE(Has(page, "<IMAGE SRC=\"" + link + ".xix.jpg\"")) << name.encoded;
    // The page's own address, sent back as the browser sends it, is a picture.
    for (const char* tail : {"", ".xix.jpg", ".x32.jpg"}) {
      const std::string picture = Get(link + tail);
      EXPECT_EQ(picture.rfind("HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n", 0), 0u)
          << link << tail << "\n" << picture.substr(0, 200);
    }
  }
  // Raw non-ASCII bytes appear only as shown text (the alt captions), never in an address.
  EXPECT_TRUE(Has(page, "alt=\"Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln.jpg\r\n"));
  EXPECT_FALSE(Has(page, "HREF=\"/photos//Gr\xC3\xBC"));
  // The Latin-1 name shows with a replacement character, not as a stray byte.
  EXPECT_TRUE(Has(page, "alt=\"K\xEF\xBF\xBDln alt.jpg")) << page;
  EXPECT_FALSE(Has(page, "K\xF6ln"));
}

TEST_F(TextEncoding, SubFolderLinksOpenTheSubFolderAndItsParentLink) {
  const std::string page = ServerHarness::Body(Get("/photos/plist.0-20"));
  const std::string folder_link = "/photos//" + kGreekFolderEncoded + "/plist.0-10";
  EXPECT_TRUE(Has(page, "<A HREF=\"" + folder_link + "\"><DIV>")) << page;
  EXPECT_TRUE(Has(page, kGreekFolder + "<A>"));

  const std::string sub = ServerHarness::Body(Get(folder_link));
  EXPECT_TRUE(Has(sub, "<A HREF=\"/photos/plist.0-10\">")) << sub;
  EXPECT_TRUE(Has(sub, "\\photos\\" + kGreekFolder + "\\</a>")) << sub;
  const std::string picture = "/photos/" + kGreekFolderEncoded + "//" + kPictures[2].encoded;
  EXPECT_TRUE(Has(sub, "<IMAGE SRC=\"" + picture + ".xix.jpg\"")) << sub;
  EXPECT_EQ(Get(picture + ".xix.jpg").rfind("HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n", 0), 0u);
}

TEST_F(TextEncoding, MusicNamesAreCutByLettersAndTagsReadAsLatin1) {
  const std::string page = ServerHarness::Body(Get("/music/plist.0-10"));
  const std::string encoded = "/music//%E9%9F%B3%E6%A5%BD %CE%BC%CE%BF%CF%85%CF%83%CE%B9%CE%BA%CE%AE.mp3";
  EXPECT_TRUE(Has(page, "openpage120('" + std::string("/music//\\x25E9\\x259F\\x25B3")))
      << "the player link keeps the encoded bytes inside its script string\n" << page;
  EXPECT_TRUE(Has(page, "<A HREF=\"" + encoded + "\" download>")) << page;
  // The first eleven letters of "音楽 μουσική.mp3" (up to the dot), whatever their byte lengths.
  EXPECT_TRUE(Has(page, "\xE9\x9F\xB3\xE6\xA5\xBD \xCE\xBC\xCE\xBF\xCF\x85\xCF\x83\xCE\xB9\xCE\xBA\xCE\xAE...<A>")) << page;
  // The tag's artist, album and title, from Latin-1.
  EXPECT_TRUE(Has(page, "alt=\"Bj\xC3\xB6rk\r\nCaf\xC3\xA9\r\nStra\xC3\x9F" "en\r\n")) << page;

  EXPECT_EQ(Get(encoded).rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
  const std::string player = Get(encoded + "?edit=play");
  EXPECT_TRUE(Has(player, "Content-Type: text/html; charset=utf-8\r\n"));
  EXPECT_TRUE(Has(player, "<embed src=\"/music/%E9%9F%B3%E6%A5%BD %CE%BC")) << player;
  EXPECT_TRUE(Has(player, "\xE9\x9F\xB3\xE6\xA5\xBD \xCE\xBC"));
}

TEST_F(TextEncoding, FolderListLinksToAFolderWithANonAsciiName) {
  const std::string answer = Get("/usr/folders");
  EXPECT_TRUE(Has(answer, "Content-Type: text/html; charset=utf-8\r\n"));
  const std::string page = ServerHarness::Body(answer);
  EXPECT_TRUE(Has(page, "HREF=\"\\K%C3%B6ln")) << page;
  EXPECT_TRUE(Has(page, "K\xC3\xB6ln"));
  EXPECT_EQ(ServerHarness::Body(Get("/K%C3%B6ln/readme.txt")), "hello");
}

TEST_F(TextEncoding, TitleEditorStoresUtf8AndShowsItBack) {
  const std::string picture = (server_.dir() / "content/photos" / kPictures[0].bytes).string();
  if (!IsNtfsPath(picture)) GTEST_SKIP() << "the temporary folder keeps no extended attributes";
  const std::string address = "/photos/" + kPictures[0].encoded;
  const std::string form = ServerHarness::Body(Get(address + "?edit=title"));
  EXPECT_TRUE(Has(form, "<FORM Action=\"" + address + "\" method=\"GET\" accept-charset=\"UTF-8\">")) << form;
  EXPECT_TRUE(Has(form, "<image src=\"" + address + ".x32.jpg\">"));

  // "Grüße, 写真 🌅" as a browser sends it from a UTF-8 form.
  const std::string title = "Gr\xC3\xBC\xC3\x9F" "e, \xE5\x86\x99\xE7\x9C\x9F \xF0\x9F\x8C\x85";
  Get(address + "?edit=update&Title=Gr%C3%BC%C3%9Fe%2C+%E5%86%99%E7%9C%9F+%F0%9F%8C%85");
  EXPECT_EQ(ReadDocumentTitle(picture), title);
  EXPECT_TRUE(Has(ServerHarness::Body(Get(address + "?edit=title")), "Value=\"" + title + "\""));
  EXPECT_TRUE(Has(ServerHarness::Body(Get("/photos/plist.0-20")), "alt=\"" + title + "\r\n"));

  // A client that sends Latin-1 still gets UTF-8 stored.
  Get(address + "?edit=update&Title=K%F6ln");
  EXPECT_EQ(ReadDocumentTitle(picture), "K\xC3\xB6ln");
}

}  // namespace
}  // namespace qh::test
