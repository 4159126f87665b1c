#include "common/support/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace qh {
namespace {

const std::string R(kReplacementCharacter);

// One row per kind of sequence: what it shows as, and how many characters it counts.
struct Row {
  const char* name;
  std::string text;
  std::string shown;
  size_t characters;
};

const Row kRows[] = {
    {"ascii", "plain name.jpg", "plain name.jpg", 14},
    {"german", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln", 14},
    {"greek", "\xCE\xB1\xCE\xBA\xCF\x81\xCF\x8C", "\xCE\xB1\xCE\xBA\xCF\x81\xCF\x8C", 4},
    {"japanese", "\xE5\x86\x99\xE7\x9C\x9F", "\xE5\x86\x99\xE7\x9C\x9F", 2},
    {"emoji", "\xF0\x9F\x8C\x85!", "\xF0\x9F\x8C\x85!", 2},
    {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", 1},
    {"latin-1 byte", "K\xF6ln", "K" + R + "ln", 4},
    {"lone continuation", "a\x80z", "a" + R + "z", 3},
    {"overlong slash", "\xC0\xAF", R + R, 2},
    {"overlong three-byte", "\xE0\x80\xAF", R + R + R, 3},
    {"surrogate", "\xED\xA0\x80", R + R + R, 3},
    {"past U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R, 4},
    {"F5 lead", "\xF5\x80", R + R, 2},
    // A cut sequence is one piece, and the byte that cut it stays itself.
    {"cut three-byte", "\xE5\x86\"", R + "\"", 2},
    {"cut at the end", "ab\xF0\x9F\x8C", "ab" + R, 3},
};

TEST(Utf8, ShowsEachIllFormedPieceAsOneReplacementAndCountsIt) {
  for (const Row& row : kRows) {
    EXPECT_EQ(ValidUtf8(row.text), row.shown) << row.name;
    EXPECT_EQ(IsValidUtf8(row.text), row.shown == row.text) << row.name;
    EXPECT_EQ(Utf8Length(row.text), row.characters) << row.name;
    // What the server counts is what the replaced text counts.
    EXPECT_EQ(Utf8Length(ValidUtf8(row.text)), row.characters) << row.name;
  }
}

TEST(Utf8, HeadNeverEndsInsideACharacter) {
  const std::string mixed = "a\xC3\xBC\xE5\x86\x99\xF0\x9F\x8C\x85" "b";  // a ü 写 🌅 b
  const std::pair<size_t, std::string> cases[] = {
      {0, ""},
      {1, "a"},
      {2, "a\xC3\xBC"},
      {3, "a\xC3\xBC\xE5\x86\x99"},
      {4, "a\xC3\xBC\xE5\x86\x99\xF0\x9F\x8C\x85"},
      {5, mixed},
      {50, mixed},
  };
  for (const auto& [characters, head] : cases) EXPECT_EQ(Utf8Head(mixed, characters), head) << characters;
  // An ill-formed piece is taken whole, as one character.
  EXPECT_EQ(Utf8Head("\xE5\x86x", 1), "\xE5\x86");
}

TEST(Utf8, Latin1BecomesTheSameCodePoints) {
  EXPECT_EQ(Latin1ToUtf8("K\xF6ln"), "K\xC3\xB6ln");
  EXPECT_EQ(Latin1ToUtf8("\xA9\xDF\xFF plain"), "\xC2\xA9\xC3\x9F\xC3\xBF plain");
  // Titles: well-formed UTF-8 stays, anything else is read as Latin-1.
  EXPECT_EQ(TextAsUtf8("K\xC3\xB6ln"), "K\xC3\xB6ln");
  EXPECT_EQ(TextAsUtf8("K\xF6ln"), "K\xC3\xB6ln");
}

TEST(Utf8, Utf16InBothByteOrders) {
  const std::string big("\x00K\x00\xF6\xD8\x3C\xDF\x05", 8);     // K ö 🌅
  const std::string little("K\x00\xF6\x00\x3C\xD8\x05\xDF", 8);
  EXPECT_EQ(Utf16ToUtf8(big, true), "K\xC3\xB6\xF0\x9F\x8C\x85");
  EXPECT_EQ(Utf16ToUtf8(little, false), "K\xC3\xB6\xF0\x9F\x8C\x85");
  // A lone surrogate, a surrogate pair cut at the end, an odd last byte.
  EXPECT_EQ(Utf16ToUtf8(std::string("\xDC\x00\x00x", 4), true), R + "x");
  EXPECT_EQ(Utf16ToUtf8(std::string("\x00x\xD8\x3C", 4), true), "x" + R);
  EXPECT_EQ(Utf16ToUtf8(std::string("\x00x\x00", 3), true), "x" + R);
}

}  // namespace
}  // namespace qh
