// Uploads: byte-exact storage, names, bounds and malformed bodies; thumbnails
// of stored pictures.
#include "common/image/jpeg_codec.h"
#include "common/html/multipart.h"
#include "notes_fixture.h"

namespace qh::test {
namespace {

// The one boundary used by every part builder below and by the malformed bodies.
constexpr const char* kBoundary = "----qhBoundary7MA4YWxkTrZu0gW";

// Builds one text part. The CR LF after the value belongs to the next delimiter, not to the value.
std::string Field(const std::string& name, const std::string& value) {
  return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
         value + "\r\n";
}

// Builds the file part under field name uploadpic with the given sent name. The content goes in
// raw, so any byte value passes through.
std::string FilePart(const std::string& file_name, const std::string& content) {
  return std::string("--") + kBoundary +
         "\r\nContent-Disposition: form-data; name=\"uploadpic\"; filename=\"" + file_name +
         "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n";
}

// A complete body: from, sendto, the file, a submit field, then the closing delimiter with its
// trailing "--".
std::string UploadBody(const std::string& send_to, const std::string& file_name, const std::string& content) {
  return Field("from", "x") + Field("sendto", send_to) + FilePart(file_name, content) +
         Field("submit", "Send it") + "--" + kBoundary + "--\r\n";
}

// Every byte value, CR LF runs, and lines that look like delimiters without
// being one (a delimiter is CR LF "--" boundary, which a sender never lets its
// content hold).
std::string AwkwardBytes() {
  const std::string boundary = kBoundary;
  std::string bytes;
  // All 256 byte values, NUL, CR and LF included.
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  // The boundary follows other text on its line, so it is not a delimiter.
  bytes += "\r\n\r\n\r\nx--" + boundary + "\r\n";
  // A full delimiter prefix with the boundary's last character missing.
  bytes += "--" + boundary.substr(0, boundary.size() - 1) + "\r\n";
  // One dash short of a delimiter, then "-- " and a lone CR.
  bytes += "-" + boundary + "\r\n-- \r\n\r";
  // A NUL byte followed by LF ends the content.
  bytes += std::string(1, '\0') + "\n";
  return bytes;
}

using NotesUploadTest = NotesTest;

// The stored file must equal the sent bytes exactly, and the new file starts unread.
TEST_F(NotesUploadTest, ABinaryUploadIsStoredByteForByteAndUnread) {
  const std::string bytes = AwkwardBytes();
  const NotesReply reply = Post("/mobilemsg/newitem", UploadBody("family", "data.bin", bytes), "bob", "bobpw");
  EXPECT_EQ(reply.result, QH_PLUGIN_OK);
  EXPECT_EQ(reply.status, QH_WILL_SEND_MYSELF);
  EXPECT_EQ(Read("msg/_family/data.bin"), bytes);
  EXPECT_TRUE(Unread("msg/_family/data.bin"));
  // The answer is the upload form again.
  EXPECT_NE(reply.bytes.find("<TITLE>Send a picture or file</TITLE>"), std::string::npos);
}

TEST_F(NotesUploadTest, TheSameNameTwiceKeepsBothFiles) {
  // The blank in the sent name becomes '_'. The second upload of the same name is stored as "copy
  // [1] of" the reduced name instead of replacing the first.
  Post("/mobilemsg/newitem", UploadBody("family", "my photo.jpg", "first"), "bob", "bobpw");
  Post("/mobilemsg/newitem", UploadBody("family", "my photo.jpg", "second"), "bob", "bobpw");
  EXPECT_EQ(Read("msg/_family/my_photo.jpg"), "first");
  EXPECT_EQ(Read("msg/_family/copy [1] of my_photo.jpg"), "second");
}

// Directory parts are dropped for either separator, leading dots are stripped, a blank becomes '_'
// and a tab is removed. A name in message form, upper or lower case, gains a file_ prefix, so an
// upload can never be opened as a message.
TEST_F(NotesUploadTest, SentNamesAreReducedToAPlainFileName) {
  struct Case {
    std::string sent, stored;
  } cases[] = {
      {"../../settings/user.db.txt", "user.db.txt"},
      {"C:\\Users\\ann\\a b.jpg", "a_b.jpg"},
      {"/etc/passwd", "passwd"},
      {".bashrc", "bashrc"},
      {"..hidden", "hidden"},
      {"tab\there.txt", "tabhere.txt"},
      // A message's name is never an upload's.
      {"X000002.txt", "file_X000002.txt"},
      {"z1234567.BIN", "file_z1234567.BIN"},
  };
  for (const Case& c : cases) {
    Post("/mobilemsg/newitem", UploadBody("bob", c.sent, c.sent), "bob", "bobpw");
    EXPECT_EQ(Read("msg/bob/" + c.stored), c.sent) << c.sent;
  }
  // The climbing name landed in bob's folder, so no settings folder appeared in the store.
  EXPECT_FALSE(Exists("settings"));
  // Names that reduce to nothing, end in a separator, or name the counter file are refused.
  // Reading the counter file afterwards still gives an empty string.
  for (std::string sent : {"..", "dir/", "", "_settings.txt"}) {
    EXPECT_EQ(Post("/mobilemsg/newitem", UploadBody("bob", sent, "x"), "bob", "bobpw").status, QH_NOT_FOUND)
        << sent;
  }
  EXPECT_EQ(Read("msg/bob/_settings.txt"), "");
}

TEST_F(NotesUploadTest, AMalformedBodyGetsAnErrorAndStoresNothing) {
  const std::string good = UploadBody("family", "a.jpg", "content");
  const std::string delimiter = std::string("--") + kBoundary;
  const std::string cases[] = {
      good.substr(0, good.size() - 4 - delimiter.size()),   // no closing delimiter
      "junk\r\n" + good,                                     // no delimiter first
      delimiter + "\r\nContent-Disposition: form-data; name=\"uploadpic\"; filename=\"a.jpg\"",
      delimiter + "\r\nContent-Type: text/plain\r\n\r\nx\r\n" + delimiter + "--\r\n",  // no name
      "",
      "sendto=family&uploadpic=x",
  };
  for (const std::string& body : cases) {
    const NotesReply reply = Post("/mobilemsg/newitem", body, "bob", "bobpw");
    EXPECT_EQ(reply.bytes.substr(0, 24), "HTTP/1.1 400 Bad Request") << body;
  }
  EXPECT_FALSE(Exists("msg/_family"));
}

TEST_F(NotesUploadTest, UploadsAreBoundedAndNeedTheRightToTheBoard) {
  // The braced fields follow the order of the first post test: method, path, query, body, user,
  // password.
  Run({"POST", "/mobilemsg/newitem", {}, UploadBody("family", "big.bin", std::string(64, 'x')), "bob", "bobpw"});
  EXPECT_TRUE(Exists("msg/_family/big.bin"));
  // The bound comes from the plug-in's settings file next to the library.
  Write("plugins/mobilemsg/settings.plugin.txt", "{record=server}{plugindll=libqhnotes.so}{maxupload=16}\r\n");
  const NotesReply big = Post("/mobilemsg/newitem", UploadBody("family", "big2.bin", std::string(17, 'x')), "bob", "bobpw");
  EXPECT_EQ(big.bytes.substr(0, 30), "HTTP/1.1 413 Payload Too Large");
  EXPECT_FALSE(Exists("msg/_family/big2.bin"));
  // cat may not write to the family board, and nobody is neither board nor user, so both uploads
  // are refused and store nothing.
  EXPECT_EQ(Post("/mobilemsg/newitem", UploadBody("family", "c.bin", "x"), "cat", "catpw").status, QH_NOT_FOUND);
  EXPECT_EQ(Post("/mobilemsg/newitem", UploadBody("nobody", "c.bin", "x"), "cat", "catpw").status, QH_NOT_FOUND);
  EXPECT_FALSE(Exists("msg/_family/c.bin"));
  EXPECT_FALSE(Exists("msg/nobody"));
}

// The plug-in names a missing thumbnail as its document; the host makes it.
TEST_F(NotesUploadTest, AMissingThumbnailIsNamedForTheHostToMake) {
  // Builds a 640x480 gradient and stores it as a JPEG at quality 80, giving the thumbnail names a
  // real picture to refer to.
  RgbImage image;
  ASSERT_TRUE(image.Allocate(640, 480));
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640 * 3; ++x) image.Row(y)[x] = static_cast<uint8_t>(x + y);
  }
  std::string jpeg;
  ASSERT_TRUE(EncodeJpeg(image, 80, jpeg));
  Write("msg/_family/picture.jpg", jpeg);

  // For both thumbnail suffixes the answer is QH_SEND_DOC with no bytes and a path to the
  // thumbnail file. The check after the loop shows the file was not created at this point.
  for (const char* name : {"picture.jpg.x32.jpg", "picture.jpg.xix.jpg"}) {
    const NotesReply reply = Get(std::string("/mobilemsg/_family/") + name, "", "bob", "bobpw");
    EXPECT_EQ(reply.status, QH_SEND_DOC) << name;
    EXPECT_EQ(reply.bytes, "") << name;
    EXPECT_TRUE(reply.document_path.ends_with(std::string("/msg/_family/") + name)) << reply.document_path;
  }
  EXPECT_FALSE(Exists("msg/_family/picture.jpg.xix.jpg"));
  // Never for a visitor, a missing picture, or a thumbnail of a thumbnail.
  EXPECT_EQ(Get("/mobilemsg/_family/other.jpg.x32.jpg", "", "bob", "bobpw").status, QH_NOT_FOUND);
  EXPECT_EQ(Get("/mobilemsg/_family/picture.jpg.x64.jpg").status, QH_NOT_FOUND);
  EXPECT_EQ(Get("/mobilemsg/_family/picture.jpg.xix.jpg.xix.jpg", "", "bob", "bobpw").status, QH_NOT_FOUND);
}

}  // namespace
}  // namespace qh::test
