#include <gtest/gtest.h>

#include "common/html/form_value.h"

namespace qh {
namespace {

TEST(FormValue, PlusIsASpaceAndOnlyTwoHexDigitsMakeAByte) {
  const std::pair<const char*, std::string> cases[] = {
      {"a+b", "a b"},
      {"%41%62", "Ab"},
      {"%e2%82%AC", "\xe2\x82\xac"},
      {"%2B+%25", "+ %"},
      {"%00x", std::string("\0x", 2)},
      // Not a code: kept as sent, never read as some byte.
      {"%zz", "%zz"},
      {"%4g", "%4g"},
      {"%g4", "%g4"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%%41", "%A"},
  };
  for (const auto& [raw, decoded] : cases) EXPECT_EQ(DecodeFormValue(raw), decoded) << raw;
}

}  // namespace
}  // namespace qh
