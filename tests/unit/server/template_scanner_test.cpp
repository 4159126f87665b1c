#include "server/templates/scanner.h"

#include <gtest/gtest.h>

#include <string>

namespace qh {
namespace {

// The pieces of a template: copied text as it stands, each symbol as [symbol].
std::string Pieces(std::string_view text) {
  std::string out;
  TemplateScanner scanner(text);
  for (TemplatePiece piece = scanner.Next(); piece.kind != TemplatePiece::kEnd;
       piece = scanner.Next()) {
    EXPECT_FALSE(piece.kind == TemplatePiece::kText && piece.text.empty());
    if (piece.kind == TemplatePiece::kText)
      out.append(piece.text);
    else
      out += "[" + std::string(piece.text) + "]";
  }
  return out;
}

struct ScanCase {
  const char* name;
  std::string_view text;
  std::string_view pieces;
};

class TemplateScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(TemplateScanTest, SplitsTextAndSymbols) {
  EXPECT_EQ(Pieces(GetParam().text), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TemplateScanTest,
    ::testing::Values(
        ScanCase{"Plain", "<p>no symbols</p>", "<p>no symbols</p>"},
        ScanCase{"Empty", "", ""},
        ScanCase{"OneSymbol", "a@:SYS.USERNAME:@b", "a[SYS.USERNAME]b"},
        ScanCase{"Adjacent", "@:A:@@:B:@", "[A][B]"},
        ScanCase{"EmptySymbol", "x@::@y", "x[]y"},
        // An '@' is taken with the byte after it, so the second '@' opens nothing.
        ScanCase{"DoubledAt", "@@:A:@x", "@@:A:@x"},
        ScanCase{"AtAt", "a@@b", "a@@b"},
        ScanCase{"AtColonAfterPair", "@x@:A:@", "@x[A]"},
        // Inside, a ':' is taken with the byte after it: "::@" does not close.
        ScanCase{"DoubledColon", "@:A::@b:@c", "[A::@b]c"},
        ScanCase{"ColonPairs", "@:a:b:c:@", "[a:b:c]"},
        ScanCase{"AtBeforeOtherByte", "me@home: x:@y", "me@home: x:@y"},
        ScanCase{"ColonInsideSymbol", "mail@:a b:c:@ y", "mail[a b:c] y"},
        ScanCase{"BinaryBytes", std::string_view("\0@:Z:@\0", 7), std::string_view("\0[Z]\0", 5)},
        // The end drops a held byte and an unfinished symbol.
        ScanCase{"TrailingAt", "abc@", "abc"},
        ScanCase{"EndsInsideSymbol", "before@:SYS.TIM", "before"},
        ScanCase{"EndsOnHeldColon", "x@:SYS.TIME:", "x"},
        ScanCase{"EndsRightAfterOpening", "x@:", "x"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qh
