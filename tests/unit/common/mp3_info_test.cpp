#include "common/files/mp3_info.h"

#include <gtest/gtest.h>

#include "support/temp_folder_test.h"
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace qh {
namespace {

namespace fs = std::filesystem;

// A field of width bytes: the text, then fill up to the width.
std::string Field(const std::string& text, size_t width, char fill = '\0') {
  std::string f = text.substr(0, width);
  f.resize(width, fill);
  return f;
}

std::string Tag(const std::string& title, const std::string& artist, const std::string& album,
                uint8_t genre, char fill = '\0') {
  return "TAG" + Field(title, 30, fill) + Field(artist, 30, fill) + Field(album, 30, fill) +
         Field("2004", 4) + Field("comment", 30, fill) + std::string(1, static_cast<char>(genre));
}

TEST(Mp3InfoTest, FieldsEndAtTheFirstNulAndLoseTrailingBlanks) {
  TMP3Info info;
  ASSERT_TRUE(info.ParseTag(Tag("Title", "Artist", "Album", 17)));
  EXPECT_TRUE(info.Valid());
  EXPECT_EQ(info.Title(), "Title");
  EXPECT_EQ(info.Artist(), "Artist");
  EXPECT_EQ(info.Album(), "Album");
  EXPECT_EQ(info.Year(), "2004");
  EXPECT_EQ(info.Comment(), "comment");
  EXPECT_EQ(info.Genre(), "Rock");

  ASSERT_TRUE(info.ParseTag(Tag("Blank padded", " Lead", std::string("Cut\0junk", 8), 0, ' ')));
  EXPECT_EQ(info.Title(), "Blank padded");
  EXPECT_EQ(info.Artist(), " Lead");
  EXPECT_EQ(info.Album(), "Cut");

  // A field that fills all 30 bytes has no NUL at all; the comment keeps its 30 bytes.
  const std::string full(30, 'x');
  std::string tag = "TAG" + full + full + full + "1999" + full + "\x0c";
  ASSERT_TRUE(info.ParseTag(tag));
  EXPECT_EQ(info.Title(), full);
  EXPECT_EQ(info.Album(), full);
  EXPECT_EQ(info.Comment(), full);
}

TEST(Mp3InfoTest, GenreNumbersPastTheListReadAsOther) {
  struct Case {
    int byte;
    int id;
    const char* name;
  };
  const Case cases[] = {{0, 0, "Blues"},     {12, 12, "Other"},      {79, 79, "Hard Rock"},
                        {113, 113, "Tango"}, {114, 114, "Folklore"}, {115, 12, "Other"},
                        {255, 12, "Other"}};
  for (const Case& c : cases) {
    TMP3Info info;
    ASSERT_TRUE(info.ParseTag(Tag("t", "a", "b", static_cast<uint8_t>(c.byte))));
    EXPECT_EQ(info.GenreID(), c.id) << c.byte;
    EXPECT_EQ(info.Genre(), c.name) << c.byte;
  }
  for (int id = 0; id < kGenreCount; ++id) EXPECT_FALSE(GenreName(id).empty()) << id;
}

class Mp3FileTest : public test::TempFolderTest {};

TEST_F(Mp3FileTest, ReadsTheTagFromTheLast128Bytes) {
  TMP3Info info;
  // "TAG" earlier in the file must not be mistaken for the tag.
  ASSERT_TRUE(
      info.SetFilename(Write("a.mp3", "TAG" + std::string(500, 'a') + Tag("T", "A", "B", 8))));
  EXPECT_TRUE(info.Valid());
  EXPECT_EQ(info.Artist() + "|" + info.Album() + "|" + info.Title(), "A|B|T");
}

TEST_F(Mp3FileTest, ReadableFileWithoutTagIsNotAnErrorButShortOrMissingFilesAre) {
  TMP3Info info;
  EXPECT_TRUE(info.SetFilename(Write("plain.mp3", std::string(200, 'x'))));
  EXPECT_FALSE(info.Valid());
  EXPECT_EQ(info.Artist() + info.Album() + info.Title(), "");
  EXPECT_EQ(info.GenreID(), 12);

  EXPECT_FALSE(info.SetFilename(Write("short.mp3", std::string(100, 'x'))));
  EXPECT_FALSE(info.SetFilename((dir_ / "missing.mp3").string()));
  EXPECT_FALSE(info.SetFilename(dir_.string()));  // a folder
  EXPECT_FALSE(info.Valid());
}

}  // namespace
}  // namespace qh
