/*
 * Tests the publish page: classifying a chosen path, building the folder record that publishes it,
 * and the reply page that explains a refusal.
 */
#include "server/publish/publish_page.h"

#include <gtest/gtest.h>

#include "support/temp_folder_test.h"

namespace qh {
namespace {

class PublishPageTest : public test::TempFolderTest {};

TEST_F(PublishPageTest, ClassifiesFolderFileMissingAndNoPath) {
  std::string file = Write("Photos/Summer/a.jpg", "x");
  EXPECT_EQ(ClassifyPublishPath(Path("Photos/Summer")), PublishTarget::Folder);
  // Backslashes count as separators, so a Windows-style path finds the same folder.
  EXPECT_EQ(ClassifyPublishPath(Path("Photos\\Summer")), PublishTarget::Folder);
  EXPECT_EQ(ClassifyPublishPath(file), PublishTarget::File);
  EXPECT_EQ(ClassifyPublishPath(Path("Photos/Winter")), PublishTarget::Missing);
  EXPECT_EQ(ClassifyPublishPath(""), PublishTarget::NoPath);
}

TEST_F(PublishPageTest, AFolderWhoseNameARecordCannotHoldIsNeverPublished) {
  // Braces, CR and LF would break a {name=value} record line, so such folders are classified as
  // Missing even though they exist.
  for (std::string name : {"a{b", "a}b", "a\rb", "a\nb"}) {
    Write(name + "/x", "x");
    EXPECT_EQ(ClassifyPublishPath(Path(name)), PublishTarget::Missing) << name;
  }
}

TEST(PublishRecord, NamesTheFolderAfterTheLastComponent) {
  EXPECT_EQ(
      PublishRecord("C:\\Photos\\Summer", "album"),
      "{virtual=Summer}{directory=C:\\Photos\\Summer}{groups=}{users=}{default=allow}{type=album}");
  EXPECT_EQ(PublishRecord("/home/ann/Music", ""),
            "{virtual=Music}{directory=/home/ann/Music}{groups=}{users=}{default=allow}{type=}");
  EXPECT_EQ(PublishRecord("/home/ann/Music/", "music"),
            "{virtual=}{directory=/home/ann/Music/}{groups=}{users=}{default=allow}{type=music}");
  EXPECT_EQ(PublishFormPath("Summer"), "/cmd/publishfolder-Summer");
}

TEST(PublishRecord, ATypeWithRecordSyntaxIsDropped) {
  // A type holding braces could add a field such as groups, so it is replaced by an empty type.
  EXPECT_EQ(PublishRecord("/p/x", "album}{groups=admin"),
            "{virtual=x}{directory=/p/x}{groups=}{users=}{default=allow}{type=}");
}

TEST(PublisherReply, SaysWhyInANoCachePage) {
  struct Case {
    PublishTarget target;
    std::string path;
    std::string message;
  } cases[] = {
      {PublishTarget::NoPath, "", "you must select a path"},
      {PublishTarget::File, "/home/ann/a.jpg", "file /home/ann/a.jpg"},
      {PublishTarget::Missing, "/nowhere", "does not exist /nowhere"},
      {PublishTarget::Missing, "/<b>x", "does not exist /&lt;b&gt;x"},
  };
  for (const Case& c : cases) {
    // The message, with the path HTML-escaped, goes between the body tag and a lone center tag.
    std::string body =
        "<HTML><HEAD><FONT face=Arial><TITLE>Windows Publisher</TITLE></HEAD>\r\n"
        "<BODY bgcolor=\"#FFFFFF\" >" +
        c.message + "<center></BODY></HTML>\r\n";
    const Reply reply = PublisherReply(c.target, c.path, "<FONT face=Arial>", "#FFFFFF");
    EXPECT_EQ(reply.kind, Reply::Kind::kPage);
    EXPECT_EQ(reply.body, body);
    EXPECT_EQ(reply.content_type.view(), kHtmlContentType);
    // Every refusal page is HTML and is marked not to be cached.
    EXPECT_TRUE(reply.no_cache);
  }
}

}  // namespace
}  // namespace qh
