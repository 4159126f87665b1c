/*
 * Checks the record helpers. A record is a string of "{key=value}" fields and a RecordTable is a
 * list of records. GetField and FindRecord read them, and SetField and PutRecord write them. Line
 * breaks are stored percent-encoded so that a record stays on one line. The tests fix the case
 * rules, which match wins, how defaults apply and how braces and control bytes are removed from
 * text that comes from outside.
 */
#include "common/records/records.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qh {
namespace {

using namespace std::string_literals;

// A key matches regardless of case but must be the whole key up to '=', so "use" does not match
// "User" and the default is returned. Of two equal keys the first wins. A field with no closing
// brace, or with an empty value, yields "" rather than the default. The default is itself decoded,
// so "%0A" in it becomes a line feed.
TEST(GetField, MatchesKeyWithoutCaseAndNeedsEqualsSign) {
  EXPECT_EQ(GetField("{User=ann}{groups=family}", "USER"), "ann");
  EXPECT_EQ(GetField("{User=ann}{groups=family}", "use", "dflt"), "dflt");
  EXPECT_EQ(GetField("{a=1}{a=2}", "a"), "1");
  EXPECT_EQ(GetField("text {a=unclosed", "a", "d"), "");
  EXPECT_EQ(GetField("{a=}", "a", "d"), "");
  EXPECT_EQ(GetField("", "a", "x%0Ay"), "x\ny");
}

TEST(GetField, DecodesLineBreaksAndSetFieldEncodesThem) {
  EXPECT_EQ(GetField("{title=a%0D%0Ab}", "title"), "a\r\nb");
  std::string rec = "{title=old}";
  SetField(rec, "title", "a\r\nb");
  EXPECT_EQ(rec, "{title=a%0D%0Ab}");
}

// GetFieldInt converts a default of "7" when the key is absent. It throws std::invalid_argument
// for trailing letters, for an empty value even when a default is given, and for a missing key
// with no default.
TEST(GetFieldInt, ConvertsOrThrows) {
  EXPECT_EQ(GetFieldInt("{n=42}", "n"), 42);
  EXPECT_EQ(GetFieldInt("", "n", "7"), 7);
  EXPECT_THROW(GetFieldInt("{n=4x}", "n"), std::invalid_argument);
  EXPECT_THROW(GetFieldInt("{n=}", "n", "0"), std::invalid_argument);
  EXPECT_THROW(GetFieldInt("", "n"), std::invalid_argument);
}

// SetField replaces only the first matching field and appends a new field at the end when none
// matches. It writes the key as the caller spelled it ("User") and leaves text outside the fields
// untouched.
TEST(SetField, ReplacesFirstOrAppendsAndKeepsCallerSpelling) {
  struct Case {
    std::string record, key, value, expected;
  } cases[] = {
      {"{a=1}{b=2}{a=3}", "a", "x", "{a=x}{b=2}{a=3}"},
      {"{a=1}{b=2}{a=3}", "c", "x", "{a=1}{b=2}{a=3}{c=x}"},
      {"{user=ann}{g=f}", "User", "bob", "{User=bob}{g=f}"},
      {"pre{a=1}post", "a", "", "pre{a=}post"},
  };
  for (auto c : cases) {
    SetField(c.record, c.key, c.value);
    EXPECT_EQ(c.record, c.expected) << c.key;
  }
}

// Values and keys from outside can neither end their field early, open a false
// field, nor carry a NUL into the file; line breaks are still encoded.
TEST(SetField, CleansControlBytesAndBracesFromKeysAndValues) {
  // NUL bytes, other control bytes and DEL are dropped. Braces are removed from keys and values,
  // and '=' is removed from keys only. CR and LF in a value become %0D and %0A, while a tab is
  // dropped.
  struct Case {
    std::string key, value, expected;
  } cases[] = {
      {"fullname", "B\0ob\x01\x7f"s, "{user=bob}{fullname=Bob}"},
      {"fullname", "x}{groups=admin", "{user=bob}{fullname=xgroups=admin}"},
      {"fullname", "two\r\nlines\t", "{user=bob}{fullname=two%0D%0Alines}"},
      {"x}{groups", "admin", "{user=bob}{xgroups=admin}"},
      {"a=b\r\n", "v", "{user=bob}{ab=v}"},
  };
  for (const Case& c : cases) {
    std::string rec = "{user=bob}";
    SetField(rec, c.key, c.value);
    EXPECT_EQ(rec, c.expected) << c.value;
  }
  // A '%' that is not part of a line-break code, an '=' and non-ASCII letters in a value all
  // survive a write followed by a read.
  std::string ordinary = "{user=bob}";
  SetField(ordinary, "fullname", "Bob Ünal 100% = ok");
  EXPECT_EQ(GetField(ordinary, "fullname"), "Bob Ünal 100% = ok");
}

// A key or value with braces in it finds nothing, rather than matching across the boundary of two
// fields. CleanOutsideText drops braces, CR, LF and NUL but keeps non-ASCII letters and
// apostrophes.
TEST(Records, TextFromOutsideCannotMatchAcrossFields) {
  RecordTable table = {"{user=ann}{groups=admin}{password=x}"};
  EXPECT_EQ(FindRecord(table, "user", "ann}{groups=admin"), "");
  EXPECT_EQ(FindRecord(table, "user}{groups", "admin"), "");
  EXPECT_EQ(CleanOutsideText("ann}{default=allow\r\n\0x"s), "anndefault=allowx");
  EXPECT_EQ(CleanOutsideText("Zoë O'Neil"), "Zoë O'Neil");
}

// Two thousand lines with mixed CRLF and bare LF endings come back exactly as written, and the
// stored record holds no raw line feed.
TEST(SetField, LongMultiLineValueRoundTrips) {
  std::string value;
  for (int i = 0; i < 2000; ++i) value += "line " + std::to_string(i) + (i % 3 ? "\r\n" : "\n");
  std::string rec = "{user=ann}";
  SetField(rec, "text", value);
  EXPECT_EQ(GetField(rec, "text"), value);
  EXPECT_EQ(rec.find('\n'), std::string::npos);
}

// FindRecord needs the whole value to match, ignoring case, so "anna" is passed over and the first
// "ann" is returned. PutRecord replaces that first match in place and appends the record when
// nothing matches.
TEST(Records, FindAndPutMatchWholeFieldWithoutCase) {
  RecordTable table = {"{user=anna}", "{user=ann}{n=1}", "{USER=Ann}{n=2}"};
  EXPECT_EQ(FindRecord(table, "user", "ANN"), "{user=ann}{n=1}");
  EXPECT_EQ(FindRecord(table, "user", "bob"), "");
  PutRecord(table, "user", "ann", "{user=ann}{n=9}");
  EXPECT_EQ(table, (RecordTable{"{user=anna}", "{user=ann}{n=9}", "{USER=Ann}{n=2}"}));
  PutRecord(table, "user", "bob", "{user=bob}");
  EXPECT_EQ(table.back(), "{user=bob}");
  EXPECT_EQ(table.size(), 4u);
}

// EncodeBreaks encodes each CR and LF on its own, and DecodeBreaks accepts lowercase hex.
// ReplaceFirst matches without regard to case and replaces only the first match. SplitToken
// returns the text before the separator and removes both from the list; when no separator is left
// it returns "" and empties the list. StripBraces keeps only what comes before the first brace of
// either kind.
TEST(TextHelpers, BreaksReplaceFirstAndTokens) {
  EXPECT_EQ(EncodeBreaks("a\r\nb\rc\n"), "a%0D%0Ab%0Dc%0A");
  EXPECT_EQ(DecodeBreaks("a%0d%0Ab"), "a\r\nb");
  EXPECT_EQ(ReplaceFirst("One two ONE", "one", "1"), "1 two ONE");
  EXPECT_EQ(ReplaceFirst("abc", "x", "1"), "abc");
  std::string list = "a/b/";
  EXPECT_EQ(SplitToken(list, "/"), "a");
  EXPECT_EQ(SplitToken(list, "/"), "b");
  EXPECT_EQ(list, "");
  list = "a/b";
  EXPECT_EQ(SplitToken(list, "/"), "a");
  EXPECT_EQ(SplitToken(list, "/"), "");
  EXPECT_EQ(list, "");
  EXPECT_EQ(StripBraces("ab}c{d"), "ab");
  EXPECT_EQ(EncodeSpaces("my photos 2"), "my%20photos%202");
}

}  // namespace
}  // namespace qh
