// The message file format and the form-body parser that the board and the
// service share.
#include <sys/stat.h>

#include "common/messages/message_store.h"
#include "common/html/multipart.h"
#include "support/temp_folder_test.h"

namespace qh::test {
namespace {

using namespace std::string_literals;

using MessageStoreTest = TempFolderTest;

// Traced from the cases: the header ends at the first CR, and the CR LF after it is skipped. From
// the remaining text the last byte is left out, so "body\r\n" yields "body\r". A file with no CR
// gives all but its last byte as the header.
TEST_F(MessageStoreTest, ReadMessageFileSplitsHeaderAndBody) {
  struct Case {
    std::string file, header, body;
  } cases[] = {
      {"{title=a}\r\nbody\r\n", "{title=a}", "body\r"},
      {"{title=a}\r\nline 1\r\nline 2\r\n", "{title=a}", "line 1\r\nline 2\r"},
      {"{title=a}\rbody", "{title=a}", "bod"},
      {"{title=a}\r\n", "{title=a}", ""},
      {"no break at all", "no break at al", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const std::string path = Write("m.txt", c.file);
    const MessageText with_body = ReadMessageFile(path, true);
    EXPECT_EQ(with_body.header, c.header) << c.file;
    EXPECT_EQ(with_body.body, c.body) << c.file;
    // Without the body flag the body is always empty, whatever the file holds.
    EXPECT_EQ(ReadMessageFile(path, false).body, "");
  }
  EXPECT_EQ(ReadMessageFile(Path("missing.txt"), true).header, "");
}

// Entries under _family or _public go to that shared folder, with backslashes taken as separators
// and %20 decoded. Any other entry goes to the user's folder, keeping only its last component. Any
// "..", even percent-encoded, and any user name that is empty or contains "..", give an empty
// path.
TEST(MessageFolderPathTest, EntriesStayInsideTheirFolder) {
  const std::string app = "/app/";
  EXPECT_EQ(MessageFolderPath("_family/X000001.txt", "ann", app), "/app/msg/_family/X000001.txt");
  EXPECT_EQ(MessageFolderPath("_public\\a%20b.jpg", "ann", app), "/app/msg/_public/a b.jpg");
  EXPECT_EQ(MessageFolderPath("X000001.txt", "ann", app), "/app/msg/ann/X000001.txt");
  EXPECT_EQ(MessageFolderPath("X_family.txt", "ann", app), "/app/msg/ann/X_family.txt");
  EXPECT_EQ(MessageFolderPath("my_public%2Fx.txt", "ann", app), "/app/msg/ann/x.txt");
  EXPECT_EQ(MessageFolderPath("_family/..", "ann", app), "");
  EXPECT_EQ(MessageFolderPath("_family/%2e%2e", "ann", app), "");
  EXPECT_EQ(MessageFolderPath("x%2F..%2F..", "ann", app), "");
  EXPECT_EQ(MessageFolderPath("X000001.txt", "../ann", app), "");
  EXPECT_EQ(MessageFolderPath("X000001.txt", "", app), "");
}

// Accepted names are X or Z in either case followed by seven digits, with .txt in either case or
// .bin. Six digits, a letter among the digits, another first letter, a prefix, or another ending
// are refused.
TEST(MessageFileNameTest, OnlyTheNamesTheBoardGivesMessages) {
  for (const char* name : {"X000000.txt", "Z000002.txt", "x1234567.TXT", "X000001.bin"})
    EXPECT_TRUE(IsMessageFileName(name)) << name;
  for (const char* name : {"notes.txt", "X00001.txt", "X0000a1.txt", "Y000001.txt", "file_X000002.txt",
                           "X000002.txt.jpg", "X000002.htm", "X.txt", ""})
    EXPECT_FALSE(IsMessageFileName(name)) << name;
}

// The unread mark is stored in the file mode, with every write bit cleared, rather than in the
// file's content. A missing file reads as not unread and cannot be marked.
TEST_F(MessageStoreTest, TheUnreadMarkIsTheAbsenceOfWriteBits) {
  const std::string path = Write("m.txt", "x");
  EXPECT_FALSE(IsUnread(path));
  ASSERT_TRUE(SetUnreadMark(path));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_TRUE(IsUnread(path));
  ASSERT_TRUE(ClearUnreadMark(path));
  EXPECT_FALSE(IsUnread(path));
  EXPECT_FALSE(IsUnread(Path("missing")));
  EXPECT_FALSE(SetUnreadMark(Path("missing")));
}

// A quoted boundary may hold spaces and semicolons. 71 characters is over the 70 that multipart
// allows, so it yields an empty boundary. BoundaryFromBody needs a leading "--" and a CR LF after
// the boundary.
TEST(MultipartTest, FindsTheBoundary) {
  EXPECT_EQ(BoundaryFromContentType("multipart/form-data; boundary=abc"), "abc");
  EXPECT_EQ(BoundaryFromContentType("multipart/form-data; boundary=\"a b;c\""), "a b;c");
  EXPECT_EQ(BoundaryFromContentType("multipart/form-data"), "");
  EXPECT_EQ(BoundaryFromContentType("multipart/form-data; boundary=" + std::string(71, 'x')), "");
  EXPECT_EQ(BoundaryFromBody("--xyz\r\nContent-Disposition: form-data; name=\"a\"\r\n"), "xyz");
  EXPECT_EQ(BoundaryFromBody("xyz\r\n"), "");
  EXPECT_EQ(BoundaryFromBody("--xyz"), "");
}

TEST(MultipartTest, SplitsPartsByTheirBoundaryOnly) {
  // The s suffix keeps the embedded NUL in the body. "--bb" is not the delimiter "--b" followed by
  // a line end, so it stays in the first part's content.
  const std::string body =
      "--b\r\nContent-Disposition: form-data; name=\"text\"\r\n\r\nline\r\n--bb\r\n\r\n"
      "\r\n--b\r\ncontent-disposition: form-data; name=\"up\"; filename=\"C:\\x\\n.jpg\"\r\n"
      "Content-Type: image/jpeg\r\n\r\n\r\n\x00\xff\r\n"
      "\r\n--b--\r\n"s;
  std::vector<FormPart> parts;
  ASSERT_TRUE(ParseMultipart(std::string_view(body.data(), body.size()), "b", parts));
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, "text");
  EXPECT_FALSE(parts[0].is_file);
  // The CR LF in front of a delimiter belongs to the delimiter, so the content ends just before
  // it.
  EXPECT_EQ(parts[0].content, "line\r\n--bb\r\n\r\n");
  EXPECT_EQ(parts[1].name, "up");
  EXPECT_TRUE(parts[1].is_file);
  EXPECT_EQ(parts[1].file_name, "C:\\x\\n.jpg");
  EXPECT_EQ(parts[1].content, std::string("\r\n\0\xff\r\n", 6));
  // FindFormPart matches part names without regard to case, and "filename" is not a part name.
  EXPECT_EQ(FindFormPart(parts, "UP"), &parts[1]);
  EXPECT_EQ(FindFormPart(parts, "filename"), nullptr);
}

TEST(MultipartTest, RefusesMalformedBodies) {
  const char* cases[] = {
      "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx",                  // no end
      "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx\r\n--b",           // no "--"
      "--b\r\nContent-Disposition: form-data; name=\"a\"\r\nx\r\n--b--\r\n",         // no empty line
      "--b\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\nx\r\n--b--\r\n",    // not form-data
      "--b\r\nContent-Disposition: form-data; filename=\"a\"\r\n\r\nx\r\n--b--\r\n", // no name
      "--c\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx\r\n--c--\r\n",     // other boundary
      // The empty line shares its CR LF with the delimiter: no room for content,
      // which once took in every later part.
      "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n--b\r\n"
      "Content-Disposition: form-data; name=\"c\"\r\n\r\nsecret\r\n--b--\r\n",
      "",
  };
  for (const char* body : cases) {
    // The vector starts with one element, so the empty result after a refused body shows that
    // parts is cleared on failure.
    std::vector<FormPart> parts{FormPart{}};
    EXPECT_FALSE(ParseMultipart(body, "b", parts)) << body;
    EXPECT_TRUE(parts.empty());
  }
}

}  // namespace
}  // namespace qh::test
