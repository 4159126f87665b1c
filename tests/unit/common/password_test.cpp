/*
 * Checks the password helpers. HashPassword makes a salted stored value that IsPasswordHash
 * recognises, and VerifyPassword compares a typed password with either such a hash or an older
 * clear-text value, ignoring letter case in both.
 */
#include "common/access/password.h"

#include <gtest/gtest.h>

namespace qh {
namespace {

TEST(Password, HashIsCheckedWithoutLetterCaseAndNeverHoldsThePassword) {
  const std::string stored = HashPassword("Sunny Day");
  EXPECT_TRUE(IsPasswordHash(stored));
  EXPECT_EQ(stored.find("Sunny"), std::string::npos);
  EXPECT_NE(HashPassword("Sunny Day"), stored);  // salted
  // Each answer twice: the second comes from the remembered result.
  for (int round = 0; round < 2; ++round) {
    // The same letters in the other case match; one added character or an empty password does not.
    EXPECT_TRUE(VerifyPassword(stored, "sUNNY dAY"));
    EXPECT_FALSE(VerifyPassword(stored, "Sunny Day!"));
    EXPECT_FALSE(VerifyPassword(stored, ""));
  }
}

TEST(Password, ANewHashNeverMatchesTheOldPassword) {
  const std::string first = HashPassword("old one");
  ASSERT_TRUE(VerifyPassword(first, "old one"));
  const std::string second = HashPassword("new one");
  EXPECT_FALSE(VerifyPassword(second, "old one"));
  EXPECT_TRUE(VerifyPassword(second, "NEW ONE"));
}

TEST(Password, OldClearTextValuesCompareWithoutLetterCase) {
  EXPECT_FALSE(IsPasswordHash("Plain"));
  // A stored value that is not a hash is compared as text without regard to case, but a trailing
  // space still counts.
  EXPECT_TRUE(VerifyPassword("Plain", "pLAIN"));
  EXPECT_FALSE(VerifyPassword("Plain", "Plain "));
  EXPECT_TRUE(VerifyPassword("", ""));  // an empty stored password, as before
}

}  // namespace
}  // namespace qh
