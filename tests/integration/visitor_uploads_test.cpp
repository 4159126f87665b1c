// Files that visitors put on the server (notes board uploads, FTP upload
// folders that the web also publishes) against the real server: they never
// run as pages or templates of the site, settings secrets stay out of every
// template, and board uploads need a signed-in user, fit the quotas and never
// pass for messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/access/password.h"
#include "common/image/jpeg_codec.h"
#include "common/image/rgb_image.h"
#include "server_harness.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBoundary = "----qhUploadBoundary42";

std::string UploadBody(const std::string& send_to, const std::string& file_name, const std::string& content) {
  const std::string delimiter = std::string("--") + kBoundary;
  return delimiter + "\r\nContent-Disposition: form-data; name=\"sendto\"\r\n\r\n" + send_to + "\r\n" +
         delimiter + "\r\nContent-Disposition: form-data; name=\"uploadpic\"; filename=\"" + file_name +
         "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n" + delimiter + "--\r\n";
}

// The header lines of an answer, without its status line and body.
std::string HeadOf(const std::string& answer) {
  const size_t start = answer.find("\r\n") + 2;
  return answer.substr(start, answer.find("\r\n\r\n") + 2 - start);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class VisitorUploadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.WriteFile("settings/user.db.txt",
                     "{user=admin}{password=" + HashPassword("boss") + "}{groups=admin}\r\n"
                     "{user=ann}{password=" + HashPassword("annpw") + "}{groups=family}\r\n"
                     "{user=bob}{password=" + HashPassword("bobpw") + "}{groups=friends}\r\n");
    server.WriteSettings("{firstrun=done}{name=myhost}{uid=name-service-password-77}"
                         "{httpskey=/home/owner/tls/site.key}{smtppassword=mail-pass-88}"
                         "{mailtoken=token-99}");
  }

  std::string Upload(const std::string& send_to, const std::string& file_name, const std::string& content,
                     const std::string& auth) const {
    const std::string body = UploadBody(send_to, file_name, content);
    return server.Send("POST /mobilemsg/newitem HTTP/1.0\r\n" + auth +
                       "Content-Type: multipart/form-data; boundary=" + kBoundary +
                       "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  std::string UploadAsAnn(const std::string& file_name, const std::string& content) const {
    return Upload("all", file_name, content, BasicAuth("ann", "annpw"));
  }
  std::string AsAdmin(const std::string& target) const { return server.Get(target, BasicAuth("admin", "boss")); }
  bool Stored(const std::string& relative) const { return fs::exists(server.dir() / relative); }

  ServerHarness server;
};

// What a browser would run is sent as a download; pictures, sound and plain
// text are shown as they are. Every answer of an upload is unsniffable and
// sandboxed, whoever asks for it.
TEST_F(VisitorUploadsTest, BoardUploadsNeverRunAsPagesOfTheSite) {
  struct Case {
    const char* name;
    const char* type;  // the Content-Type it goes out with
    bool download;
  } cases[] = {
      {"pics.html", "application/octet-stream", true}, {"pics.htm", "application/octet-stream", true},
      {"pics.svg", "application/octet-stream", true},  {"pics.xhtml", "application/octet-stream", true},
      {"pics.xml", "application/octet-stream", true},  {"pics.js", "application/octet-stream", true},
      {"pics.shtml", "application/octet-stream", true}, {"pics.pdf", "application/octet-stream", true},
      {"photo.jpg", "image/jpeg", false},              {"note.txt", "text/plain; charset=utf-8", false},
      {"song.mp3", "audio/mp3", false},
  };
  server.Start();
  const std::string page = "<html><body><script>document.title='ran'</script></body></html>";
  for (const Case& c : cases) {
    ASSERT_EQ(UploadAsAnn(c.name, page).rfind("HTTP/1.0 200", 0), 0u) << c.name;
    const std::string answer = AsAdmin(std::string("/mobilemsg/_public/") + c.name);
    ASSERT_EQ(answer.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << c.name << answer;
    const std::string head = HeadOf(answer);
    EXPECT_TRUE(Has(head, std::string("Content-Type: ") + c.type + "\r\n")) << c.name << head;
    EXPECT_TRUE(Has(head, "X-Content-Type-Options: nosniff\r\n")) << c.name << head;
    EXPECT_TRUE(Has(head, "Content-Security-Policy: sandbox\r\n")) << c.name << head;
    EXPECT_EQ(Has(head, "Content-Disposition: attachment\r\n"), c.download) << c.name << head;
    EXPECT_EQ(server.Body(answer), page) << c.name;
  }
  // A range of an upload carries the same lines.
  const std::string part =
      server.Get("/mobilemsg/_public/pics.html", BasicAuth("admin", "boss") + "Range: bytes=0-5\r\n");
  EXPECT_TRUE(Has(part, "Content-Security-Policy: sandbox\r\n")) << part;
}

// A picture sent to the board gets its thumbnails from the server's pool: the
// sizes asked for come back as JPEGs of their width, and the smallest is kept.
TEST_F(VisitorUploadsTest, ABoardPictureGetsItsThumbnailsFromTheServer) {
  RgbImage image;
  ASSERT_TRUE(image.Allocate(640, 480));
  std::string jpeg;
  ASSERT_TRUE(EncodeJpeg(image, 80, jpeg));
  server.Start();
  ASSERT_EQ(UploadAsAnn("photo.jpg", jpeg).rfind("HTTP/1.0 200", 0), 0u);
  const struct {
    const char* name;
    int width;
  } sizes[] = {{"photo.jpg.x32.jpg", 300}, {"photo.jpg.xix.jpg", 100}};
  for (const auto& size : sizes) {
    const std::string answer = AsAdmin(std::string("/mobilemsg/_public/") + size.name);
    ASSERT_EQ(answer.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << size.name << answer.substr(0, 200);
    EXPECT_TRUE(Has(HeadOf(answer), "Content-Type: image/jpeg\r\n")) << size.name;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadJpegSize(server.Body(answer), width, height)) << size.name;
    EXPECT_EQ(width, size.width) << size.name;
  }
  EXPECT_TRUE(Stored("msg/_public/photo.jpg.xix.jpg"));
  EXPECT_FALSE(Stored("msg/_public/photo.jpg.x32.jpg"));
  EXPECT_EQ(AsAdmin("/mobilemsg/_public/gone.jpg.x32.jpg").rfind("HTTP/1.0 404", 0), 0u);
}

// A folder published on the web that an FTP folder also writes into is the
// visitors'; the owner's own web folders answer exactly as they always did.
TEST_F(VisitorUploadsTest, WebFoldersThatFtpWritesIntoAreInertAndTheOwnersAreUnchanged) {
  const std::string page = "<html><body>hello</body></html>";
  const std::string content = (server.dir() / "content").string();
  for (const char* folder : {"site", "download", "upload", "full/inner"})
    server.WriteFile(std::string("content/") + folder + "/page.html", page);
  server.WriteFile("settings/virtual.db.txt",
                   "{virtual=site}{directory=" + content + "/site}{type=folder}{default=allow}\r\n"
                   "{virtual=download}{directory=" + content + "/download}{type=folder}{default=allow}\r\n"
                   "{virtual=upload}{directory=" + content + "/upload}{type=folder}{default=allow}\r\n"
                   "{virtual=inner}{directory=" + content + "/full/inner}{type=folder}{default=allow}\r\n");
  // FTP folders: one only gives files out; one takes uploads; one takes
  // everything in a folder that holds a published web folder.
  server.WriteFile("settings/ftpfolders.db.txt",
                   "{virtual=dl}{directory=" + content + "/download}{type=download}{default=allow}\r\n"
                   "{virtual=up}{directory=" + content + "/upload}{type=upload}{default=allow}\r\n"
                   "{virtual=all}{directory=" + content + "/full}{type=fullaccess}{default=allow}\r\n"
                   "{virtual=gone}{directory=" + content + "/missing}{type=fullaccess}{default=allow}\r\n");
  server.Start();
  for (const char* owner : {"/site/page.html", "/download/page.html"}) {
    const std::string answer = server.Get(owner);
    const std::string head = HeadOf(answer);
    // Exactly the lines a file answer always had.
    EXPECT_EQ(head.substr(0, head.find("Last-Modified: ")),
              "Content-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) + "\r\n")
        << owner << answer;
    EXPECT_EQ(head.find("Last-Modified: ") + head.substr(head.find("Last-Modified: ")).find("\r\n") + 2,
              head.size())
        << owner << head;
  }
  for (const char* visitors : {"/upload/page.html", "/inner/page.html"}) {
    const std::string head = HeadOf(server.Get(visitors));
    EXPECT_TRUE(Has(head, "Content-Disposition: attachment\r\n")) << visitors << head;
    EXPECT_TRUE(Has(head, "X-Content-Type-Options: nosniff\r\n")) << visitors << head;
    EXPECT_TRUE(Has(head, "Content-Security-Policy: sandbox\r\n")) << visitors << head;
  }
}

// A template from an upload is sent as its bytes, never run; the owner's
// templates run but show no secret of the settings.
TEST_F(VisitorUploadsTest, UploadedTemplatesAreNotRunAndTemplatesShowNoSecrets) {
  const std::string leak = "[@:FLD.SYS.UID:@][@:FLD.SYS.NAME:@]";
  server.WriteFile("content/up/leak.htt", leak);
  server.WriteFile("settings/virtual.db.txt", "{virtual=up}{directory=" + (server.dir() / "content/up").string() +
                                                  "}{type=folder}{default=allow}\r\n");
  server.WriteFile("settings/ftpfolders.db.txt", "{virtual=up}{directory=" +
                                                     (server.dir() / "content/up").string() +
                                                     "}{type=upload}{default=allow}\r\n");
  server.WriteFile("www/fields.htt",
                   "[@:FLD.SYS.NAME:@][@:FLD.SYS.UID:@][@:FLD.SYS.HTTPSKEY:@][@:FLD.SYS.SMTPPASSWORD:@]"
                   "[@:FLD.SYS.MAILTOKEN:@]");
  // The owner marks a field of his own as secret in the forms' field table.
  server.WriteFile("var/wizard.fields.txt",
                   server.ReadFile("var/wizard.fields.txt") + "{field=server.mailtoken}{input=text}{secret=yes}\r\n");
  server.Start();
  ASSERT_EQ(UploadAsAnn("leak.htt", leak).rfind("HTTP/1.0 200", 0), 0u);
  for (const char* uploaded : {"/mobilemsg/_public/leak.htt", "/up/leak.htt"}) {
    const std::string answer = AsAdmin(uploaded);
    EXPECT_EQ(server.Body(answer), leak) << uploaded;
    EXPECT_TRUE(Has(HeadOf(answer), "Content-Disposition: attachment\r\n")) << uploaded << answer;
  }
  EXPECT_EQ(server.Body(AsAdmin("/fields.htt")), "[myhost][][][][]");
  // The administration forms still read them.
  EXPECT_TRUE(Has(server.ReadFile("settings/system.db.txt"), "{uid=name-service-password-77}"));
}

TEST_F(VisitorUploadsTest, OnlySignedInUsersUploadWhileVisitorsStillPostText) {
  // A board that lets visitors in (the installed one asks them to sign in).
  server.WriteFile("plugins/mobilemsg/settings.plugin.txt",
                   "{record=server}{plugindll=libqhnotes.so}{maxupload=10485760}\r\n"
                   "{profile=security}{default=allow}\r\n");
  server.Start();
  for (const std::string& auth : {std::string(), BasicAuth("ann", "wrong"), BasicAuth("nobody", "x")}) {
    const std::string answer = Upload("all", "pics.html", "<html></html>", auth);
    EXPECT_EQ(answer.rfind("HTTP/1.0 401", 0), 0u) << auth << answer;
  }
  EXPECT_FALSE(Stored("msg/_public/pics.html"));
  const std::string text = "sendto=all&newtitle=hello&newtext=from+a+visitor";
  const std::string posted = server.Send("POST /mobilemsg/newupd HTTP/1.0\r\nContent-Length: " +
                                         std::to_string(text.size()) + "\r\n\r\n" + text);
  EXPECT_EQ(posted.rfind("HTTP/1.0 200", 0), 0u) << posted;
  EXPECT_TRUE(Has(server.ReadFile("msg/_public/X000000.txt"), "from a visitor"));
}

TEST_F(VisitorUploadsTest, UploadsFitAQuotaPerUserAndOneForAll) {
  server.WriteFile("plugins/mobilemsg/settings.plugin.txt",
                   "{record=server}{plugindll=libqhnotes.so}{maxupload=1000}{userquota=100}{totalquota=150}\r\n"
                   "{profile=security}{default=allow}\r\n");
  server.Start();
  const std::string sixty(60, 'x');
  auto status = [](const std::string& answer) { return answer.substr(0, 12); };
  EXPECT_EQ(status(UploadAsAnn("a1.bin", sixty)), "HTTP/1.0 200");
  EXPECT_EQ(status(UploadAsAnn("a2.bin", sixty)), "HTTP/1.0 413");  // ann: 120 > 100
  EXPECT_EQ(status(Upload("bob", "b1.bin", sixty, BasicAuth("bob", "bobpw"))), "HTTP/1.0 200");
  EXPECT_EQ(status(Upload("bob", "b2.bin", sixty, BasicAuth("bob", "bobpw"))), "HTTP/1.0 413");  // all: 180 > 150
  EXPECT_FALSE(Stored("msg/_public/a2.bin"));
  EXPECT_FALSE(Stored("msg/bob/b2.bin"));
  // A deleted upload frees its room.
  fs::remove(server.dir() / "msg/_public/a1.bin");
  EXPECT_EQ(status(UploadAsAnn("a3.bin", sixty)), "HTTP/1.0 200");
}

// An upload named and written like a message ({from=boss} in its first line)
// is stored apart from the message names and listed as the file it is.
TEST_F(VisitorUploadsTest, AnUploadNeverPassesForAMessage) {
  server.Start();
  const std::string forged = "{title=Pay this}{from=boss}\r\nplease\r\n";
  ASSERT_EQ(UploadAsAnn("X000002.txt", forged).rfind("HTTP/1.0 200", 0), 0u);
  EXPECT_FALSE(Stored("msg/_public/X000002.txt"));
  EXPECT_EQ(server.ReadFile("msg/_public/file_X000002.txt"), forged);
  const std::string listing = server.Body(AsAdmin("/mobilemsg/plist.0-8?shared=shared"));
  EXPECT_FALSE(Has(listing, "boss")) << listing;
  EXPECT_TRUE(Has(listing, "file_X000002.txt(")) << listing;
  EXPECT_EQ(AsAdmin("/mobilemsg/open?folder=_public&file=file_X000002.txt").rfind("HTTP/1.0 404", 0), 0u);
}

}  // namespace
}  // namespace qh::test
