/*
 * Checks music tag reading. TMP3Info takes the 128-byte ID3v1 tag from the end of a file or from a
 * given block, and turns its fixed-width Latin-1 fields into trimmed UTF-8. When no end tag
 * exists, it reads an ID3v2 tag from the start of the file. ParseId3v2 reads title, artist and
 * album frames in any text encoding and stops at the first damaged frame. The helpers build both
 * tag kinds byte by byte, so every size and flag in these tests is written by hand.
 */
#include "common/files/mp3_info.h"

#include "common/files/id3v2_tag.h"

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
  // Text longer than the width is cut, and shorter text is padded with the fill byte, which is NUL
  // unless given.
  std::string f = text.substr(0, width);
  f.resize(width, fill);
  return f;
}

std::string Tag(const std::string& title, const std::string& artist, const std::string& album,
                uint8_t genre, char fill = '\0') {
  // "TAG" plus three 30-byte fields, a 4-byte year, a 30-byte comment and one genre byte:
  // 3+90+4+30+1 = 128 bytes. The year is always padded with NUL.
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
  // Genre byte 17 maps to the name "Rock".
  EXPECT_EQ(info.Genre(), "Rock");

  // With blank fill, trailing blanks are trimmed but the leading blank in " Lead" stays; the album
  // stops at its first NUL, so "junk" is lost.
  ASSERT_TRUE(info.ParseTag(Tag("Blank padded", " Lead", std::string("Cut\0junk", 8), 0, ' ')));
  EXPECT_EQ(info.Title(), "Blank padded");
  EXPECT_EQ(info.Artist(), " Lead");
  EXPECT_EQ(info.Album(), "Cut");

  // A field that fills all 30 bytes has no NUL at all; the comment keeps its 30 bytes.
  const std::string full(30, 'x');
  // The final "\x0c" is genre byte 12.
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
  // Ids 0 to 114 name themselves; 115 and 255 lie past the list and read as id 12, "Other".
  const Case cases[] = {{0, 0, "Blues"},     {12, 12, "Other"},      {79, 79, "Hard Rock"},
                        {113, 113, "Tango"}, {114, 114, "Folklore"}, {115, 12, "Other"},
                        {255, 12, "Other"}};
  for (const Case& c : cases) {
    TMP3Info info;
    ASSERT_TRUE(info.ParseTag(Tag("t", "a", "b", static_cast<uint8_t>(c.byte))));
    EXPECT_EQ(info.GenreID(), c.id) << c.byte;
    EXPECT_EQ(info.Genre(), c.name) << c.byte;
  }
  // Every id below kGenreCount must have a non-empty name.
  for (int id = 0; id < kGenreCount; ++id) EXPECT_FALSE(GenreName(id).empty()) << id;
}

TEST(Mp3InfoTest, Latin1TagTextIsGivenAsUtf8) {
  TMP3Info info;
  // Each Latin-1 byte above 0x7F becomes two UTF-8 bytes: 0xDF becomes C3 9F, and 0xA9 becomes C2
  // A9.
  ASSERT_TRUE(info.ParseTag(Tag("Stra\xDF" "en", "Bj\xF6rk", "Caf\xE9 \xA9", 0)));
  EXPECT_EQ(info.Title(), "Stra\xC3\x9F" "en");
  EXPECT_EQ(info.Artist(), "Bj\xC3\xB6rk");
  EXPECT_EQ(info.Album(), "Caf\xC3\xA9 \xC2\xA9");
}

// ID3v2 pieces: sizes as the tag writes them, a frame, a whole tag.
std::string SyncSafe(size_t n) {
  // Seven bits per byte with the top bit clear, 28 bits in all; 200 = 1*128 + 72 gives 00 00 01
  // 48.
  return {static_cast<char>(n >> 21 & 0x7F), static_cast<char>(n >> 14 & 0x7F),
          static_cast<char>(n >> 7 & 0x7F), static_cast<char>(n & 0x7F)};
}
// Big-endian over the given number of bytes; Plain(6, 3) gives 00 00 06.
std::string Plain(size_t n, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(n >> (8 * i) & 0xFF);
  return out;
}
// A version 2.2 frame has a 3-character id and a 3-byte size. Version 2.3 uses a plain 4-byte size
// and 2.4 a sync-safe one, and both are followed by two zero flag bytes.
std::string Frame(int version, const std::string& id, const std::string& data) {
  if (version == 2) return id + Plain(data.size(), 3) + data;
  return id + (version == 4 ? SyncSafe(data.size()) : Plain(data.size(), 4)) + std::string(2, '\0') + data;
}
std::string Id3v2(int version, const std::string& frames, size_t padding = 16) {
  // The 10-byte header is "ID3", the version byte, a zero revision, zero flags, then the sync-safe
  // size of the frames plus the zero padding.
  return "ID3" + std::string{static_cast<char>(version), '\0', '\0'} + SyncSafe(frames.size() + padding) +
         frames + std::string(padding, '\0');
}

TEST(Id3v2Test, TextFramesInEveryEncodingBecomeUtf8) {
  const std::string koeln = "K\xC3\xB6ln \xF0\x9F\x8C\x85";  // "Köln 🌅"
  struct Case {
    const char* name;
    int version;
    std::string data;  // the encoding byte and the text
  };
  // The first byte picks the encoding: 0 Latin-1, 1 UTF-16 with a byte-order mark, 2 UTF-16
  // big-endian without a mark, 3 UTF-8. The UTF-16 cases write the sun as a surrogate pair. A
  // Latin-1 text stops at its NUL, so "junk" is dropped.
  const Case cases[] = {
      {"latin-1, NUL ended", 3, std::string("\0K\xF6ln\0junk", 10)},
      {"utf-16 little-endian with mark", 3, std::string("\x01\xFF\xFEK\0\xF6\0l\0n\0 \0\x3C\xD8\x05\xDF\0\0", 19)},
      {"utf-16 big-endian with mark", 4, std::string("\x01\xFE\xFF\0K\0\xF6\0l\0n\0 \xD8\x3C\xDF\x05", 17)},
      {"utf-16 big-endian", 4, std::string("\x02\0K\0\xF6\0l\0n\0 \xD8\x3C\xDF\x05", 15)},
      {"utf-8", 4, "\x03" + koeln},
      {"version 2.2", 2, std::string("\0K\xF6ln", 5)},
  };
  for (const Case& c : cases) {
    const bool latin1 = c.data[0] == '\0';
    const std::string title_id = c.version == 2 ? "TT2" : "TIT2";
    const std::string artist_id = c.version == 2 ? "TP1" : "TPE1";
    Id3v2Text text;
    ASSERT_TRUE(ParseId3v2(Id3v2(c.version, Frame(c.version, title_id, c.data) +
                                                Frame(c.version, artist_id, std::string("\0Bj\xF6rk", 6))),
                           text))
        << c.name;
    // Latin-1 cannot hold the sun, so those cases expect only "Köln".
    EXPECT_EQ(text.title, latin1 ? std::string("K\xC3\xB6ln") : koeln) << c.name;
    EXPECT_EQ(text.artist, "Bj\xC3\xB6rk") << c.name;
    // A frame that is absent leaves its field empty.
    EXPECT_EQ(text.album, "") << c.name;
  }
}

TEST(Id3v2Test, DamagedOrPartialTagsGiveWhatIsWhole) {
  const std::string title = Frame(3, "TIT2", std::string("\0First", 6));
  const std::string album = Frame(3, "TALB", std::string("\0Second", 7));
  Id3v2Text text;
  // Only the first 30 bytes of the file were read: the album frame is cut off.
  ASSERT_TRUE(ParseId3v2(Id3v2(3, title + album).substr(0, 30), text));
  EXPECT_EQ(text.title, "First");
  EXPECT_EQ(text.album, "");
  // A frame that claims more than the tag holds ends the reading, not the program.
  ASSERT_TRUE(ParseId3v2(Id3v2(3, title + "TALB" + Plain(0x7FFFFFF0, 4) + std::string(2, '\0') + "x"), text));
  EXPECT_EQ(text.title, "First");
  // Unknown versions and sizes with the high bit set are no tag at all.
  EXPECT_FALSE(ParseId3v2(Id3v2(5, title), text));
  // The size byte 0x80 has its top bit set, so the length reads as 0.
  EXPECT_EQ(Id3v2TagLength("ID3\x03\0\0\x80\0\0\0"), 0u);
  // Three bytes cannot hold the 10-byte header.
  EXPECT_FALSE(ParseId3v2("ID3", text));
}

class Mp3FileTest : public test::TempFolderTest {};

TEST_F(Mp3FileTest, AFileWithoutTheEndTagTakesTheHeadTag) {
  const std::string head = Id3v2(3, Frame(3, "TIT2", std::string("\0Stra\xDF" "en", 8)) +
                                        Frame(3, "TPE1", std::string("\x03\xE5\x86\x99", 4)));
  TMP3Info info;
  // The last 128 bytes are 0xFF fill rather than "TAG", so the head tag is used. The artist frame
  // uses encoding 3 and so is taken as UTF-8 unchanged.
  ASSERT_TRUE(info.SetFilename(Write("v2.mp3", head + std::string(300, '\xFF'))));
  EXPECT_TRUE(info.Valid());
  EXPECT_EQ(info.Title(), "Stra\xC3\x9F" "en");
  EXPECT_EQ(info.Artist(), "\xE5\x86\x99");
  // With both, the tag at the end is the one read.
  ASSERT_TRUE(info.SetFilename(Write("both.mp3", head + std::string(300, '\xFF') + Tag("End", "E", "E", 0))));
  EXPECT_EQ(info.Title(), "End");
}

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
  // A file long enough to hold a tag but without one still succeeds: it is not Valid, its fields
  // are empty, and the genre id is 12.
  EXPECT_TRUE(info.SetFilename(Write("plain.mp3", std::string(200, 'x'))));
  EXPECT_FALSE(info.Valid());
  EXPECT_EQ(info.Artist() + info.Album() + info.Title(), "");
  EXPECT_EQ(info.GenreID(), 12);

  // 100 bytes cannot hold the 128-byte tag, so the call fails, as it does for a missing file or a
  // folder.
  EXPECT_FALSE(info.SetFilename(Write("short.mp3", std::string(100, 'x'))));
  EXPECT_FALSE(info.SetFilename((dir_ / "missing.mp3").string()));
  EXPECT_FALSE(info.SetFilename(dir_.string()));  // a folder
  EXPECT_FALSE(info.Valid());
}

}  // namespace
}  // namespace qh
