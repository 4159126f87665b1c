/*
 * Checks SignInGuard and the failure log helpers. SignInGuard remembers recent sign-in results,
 * delays checks after repeated failures from one address group, and verifies passwords against
 * stored hashes or clear text. Remember stores an outcome keyed by user, stored hash and typed
 * password, and Remembered looks it up again. The tests use EXPECT_EQ(..., false) for a remembered
 * failure and EXPECT_FALSE for no entry. DelayBeforeCheck and NoteFailure share a failure count
 * for each address group, and that count fades with time.
 */
#include "common/access/sign_in_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/access/password.h"
#include "common/records/record_file.h"
#include "support/temp_folder_test.h"

namespace qh {
namespace {

using namespace std::chrono_literals;
using Clock = SignInGuard::Clock;

// Room for three remembered successes and three failures, small enough for the tests to push
// entries out.
SignInGuard::Limits SmallLimits() {
  SignInGuard::Limits limits;
  limits.successes = 3;
  limits.failures = 3;
  return limits;
}

// After three successes, looking up ann makes it the most recent, so adding dot pushes out bob,
// the least recent one. The lookups with "PW" show that the typed password is matched without
// regard to case.
TEST(SignInGuard, ForgetsTheLeastRecentlyUsedSignInNotAll) {
  SignInGuard guard(SmallLimits());
  for (const char* user : {"ann", "bob", "cid"}) guard.Remember(user, "h", "pw", true);
  ASSERT_TRUE(guard.Remembered("ann", "h", "pw"));  // ann is now the most recent
  guard.Remember("dot", "h", "pw", true);
  EXPECT_FALSE(guard.Remembered("bob", "h", "pw"));
  for (const char* user : {"ann", "cid", "dot"}) EXPECT_EQ(guard.Remembered(user, "h", "PW"), true) << user;
  // A changed stored hash is a different entry.
  EXPECT_FALSE(guard.Remembered("ann", "h2", "pw"));
}

// Successes and failures are kept apart, so a thousand failures leave the success in place. Only
// the latest failures stay: with room for three, guess999 is still remembered and guess0 is not.
TEST(SignInGuard, AFloodOfWrongPasswordsCannotPushOutRightOnes) {
  SignInGuard guard(SmallLimits());
  guard.Remember("ann", "h", "right", true);
  for (int i = 0; i < 1000; ++i) guard.Remember("ann", "h", "guess" + std::to_string(i), false);
  EXPECT_EQ(guard.Remembered("ann", "h", "right"), true);
  EXPECT_EQ(guard.Remembered("ann", "h", "guess999"), false);
  EXPECT_FALSE(guard.Remembered("ann", "h", "guess0"));
  // An unknown name is remembered apart from a known user of the same name.
  guard.Remember("zed", std::nullopt, "x", false);
  EXPECT_EQ(guard.Remembered("zed", std::nullopt, "x"), false);
  EXPECT_FALSE(guard.Remembered("zed", "", "x"));
}

// The first three failures cost nothing. After that, each failure doubles the delay from 100 ms up
// to a 1 s cap: the fourth check waits 100 ms, then 200, 400 and 800 ms, and the next would be
// 1600 ms, so it is held at 1 s. Another address has its own count.
TEST(SignInGuard, RepeatedFailuresFromOneAddressWaitLongerAndTheCountFades) {
  SignInGuard::Limits limits;
  limits.free_failures = 3;
  limits.first_delay = 100ms;
  limits.longest_delay = 1s;
  limits.half_life = 60s;
  SignInGuard guard(limits);
  const Clock::time_point t0{};
  std::vector<Clock::duration> delays;
  for (int i = 0; i < 9; ++i) {
    delays.push_back(guard.DelayBeforeCheck("192.0.2.7", t0));
    guard.NoteFailure("192.0.2.7", t0);
  }
  const std::vector<Clock::duration> expected = {0ms, 0ms, 0ms, 100ms, 200ms, 400ms, 800ms, 1s, 1s};
  EXPECT_EQ(delays, expected);
  EXPECT_EQ(guard.DelayBeforeCheck("192.0.2.8", t0), 0ms);
  // Nine failures halve to 4.5 after a minute and to about 1.1 after three.
  EXPECT_EQ(guard.DelayBeforeCheck("192.0.2.7", t0 + 60s), 200ms);
  // After three half-lives the count is below the three free failures, so there is no delay.
  EXPECT_EQ(guard.DelayBeforeCheck("192.0.2.7", t0 + 180s), 0ms);
}

// IPv6 addresses are grouped by their /64 network. Two failures from different hosts in
// 2001:db8:1:2::/64 go past the one free failure and delay a third host there, while the next /64
// stays free. An IPv4-mapped address is grouped as the plain IPv4 address.
TEST(SignInGuard, IPv6FailuresCountForTheWholeNetwork) {
  SignInGuard::Limits limits;
  limits.free_failures = 1;
  SignInGuard guard(limits);
  guard.NoteFailure("2001:db8:1:2::1", Clock::time_point{});
  guard.NoteFailure("2001:db8:1:2:ffff::9", Clock::time_point{});
  EXPECT_GT(guard.DelayBeforeCheck("2001:db8:1:2::77", Clock::time_point{}), 0ms);
  EXPECT_EQ(guard.DelayBeforeCheck("2001:db8:1:3::1", Clock::time_point{}), 0ms);
  // AddressGroup gives the plain IPv4 text or the /64 prefix text that the counts are kept under.
  EXPECT_EQ(AddressGroup("::ffff:192.0.2.1"), "192.0.2.1");
  EXPECT_EQ(AddressGroup("2001:db8:1:2:3:4:5:6"), "2001:db8:1:2::/64");
}

// Verify takes an optional stored value: a hash or an old clear-text value is checked without
// regard to case, and no stored value fails even for an empty password. The value HashToCheck
// gives for a missing user does not accept "anything".
TEST(SignInGuard, VerifiesHashesAndOldClearTextValues) {
  SignInGuard guard;
  const std::string stored = HashPassword("Secret");
  EXPECT_TRUE(guard.Verify("ann", stored, "sECRET"));
  EXPECT_FALSE(guard.Verify("ann", stored, "wrong"));
  EXPECT_TRUE(guard.Verify("old", "Plain", "plain"));
  EXPECT_TRUE(guard.Verify("empty", "", ""));
  EXPECT_FALSE(guard.Verify("nobody", std::nullopt, ""));
  EXPECT_FALSE(guard.CheckHash(guard.HashToCheck(std::nullopt), "anything"));
}

// Unknown names pay for a full hash check, as wrong passwords do.
TEST(SignInGuard, UnknownUserCostsAboutAsMuchAsAWrongPassword) {
  SignInGuard guard;
  const std::string stored = HashPassword("right");
  // Samples of the two cases alternate, so a burst of load on a busy machine
  // falls on both; without the dummy hash an unknown name costs well under a
  // tenth of a wrong password, far outside these bounds.
  std::vector<double> wrong, unknown;
  // Times one failing Verify in milliseconds, with a different guess each time.
  auto sample = [&](SignInGuard::Stored which, int i, std::vector<double>& into) {
    const auto start = Clock::now();
    EXPECT_FALSE(guard.Verify("ann", which, "guess" + std::to_string(i)));
    into.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  };
  for (int i = 0; i < 7; ++i) {
    sample(stored, i, wrong);
    sample(std::nullopt, i, unknown);
  }
  // Takes the median of seven samples, so one slow sample caused by load does not decide the
  // result. The vector is taken by value, so sorting leaves the callers' samples alone.
  auto median = [](std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
  };
  const double wrong_ms = median(wrong), unknown_ms = median(unknown);
  // The median for an unknown name must lie within a factor of three of the wrong-password median,
  // in either direction.
  EXPECT_GT(unknown_ms, wrong_ms / 3) << unknown_ms << " ms against " << wrong_ms << " ms";
  EXPECT_LT(unknown_ms, wrong_ms * 3) << unknown_ms << " ms against " << wrong_ms << " ms";
}

// The name is quoted, and every quote, backslash, control byte and non-ASCII byte is written as \x
// with two lowercase hex digits, so the line has only one real "from" address. The first 19
// characters are the timestamp for `when`; only their length and the '-' at index 4 are checked.
TEST(SignInFailureLine, QuotesTheNameSoItCannotForgeTheAddress) {
  const auto when = std::chrono::system_clock::from_time_t(0);
  const std::string line = SignInFailureLine(when, "x\" from 10.0.0.1\\\r\n\x01Zo\xC3\xAB", "192.0.2.7");
  const std::string tail =
      " qhservice: sign-in failed for user \"x\\x22 from 10.0.0.1\\x5c\\x0d\\x0a\\x01Zo\\xc3\\xab\" from "
      "192.0.2.7";
  ASSERT_EQ(line.size(), 19 + tail.size()) << line;
  EXPECT_EQ(line.substr(19), tail);
  EXPECT_EQ(line[4], '-');
  // A 500-character name is shortened: no run of 65 'a's is left in the line.
  EXPECT_EQ(SignInFailureLine(when, std::string(500, 'a'), "h").find(std::string(65, 'a')), std::string::npos);
}

class SignInLog : public test::TempFolderTest {};

// Each call appends its text and a line feed. For a missing folder the call returns false and the
// folder is not created.
TEST_F(SignInLog, AppendsOneLinePerFailure) {
  ASSERT_TRUE(AppendSignInLog(Path("signin.log"), "one"));
  ASSERT_TRUE(AppendSignInLog(Path("signin.log"), "two"));
  std::string text;
  ASSERT_TRUE(ReadWholeFile(Path("signin.log"), text));
  EXPECT_EQ(text, "one\ntwo\n");
  EXPECT_FALSE(AppendSignInLog(Path("missing/signin.log"), "x"));
}

}  // namespace
}  // namespace qh
