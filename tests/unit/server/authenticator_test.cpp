#include <gtest/gtest.h>

#include <asio.hpp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#include "common/access/access_rules.h"
#include "common/access/password.h"
#include "common/files/app_path.h"
#include "server/access/authenticator.h"
#include "support/temp_folder_test.h"

namespace qh {
namespace {

// One user with a hashed password, an io_context standing for the request
// thread, and the program folder the failure log is written to.
class AuthenticatorTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    std::filesystem::create_directories(dir_ / "logs");
    SetProgramFolder(dir_.string());
    // A hash as another program (the setup) stored it: HashPassword remembers
    // its own result, so right results of other passwords push it out first.
    hash_ = HashPassword("Secret");
    for (int i = 0; i < 5000; ++i) RememberPasswordCheck(hash_, "other" + std::to_string(i), true);
    users_ = {"{user=ann}{password=" + hash_ + "}{groups=family}"};
  }

  // Verifies on the request thread (this one, running io_) and waits for the answer.
  struct Outcome {
    std::optional<bool> right;
    bool answered_inside_verify = false;  // known at once, without the worker
    std::thread::id answered_on;
  };
  Outcome Verify(const std::string& user, const std::string& password) {
    return VerifyWith(authenticator_, user, password);
  }
  Outcome VerifyWith(Authenticator& authenticator, const std::string& user, const std::string& password) {
    return Await([&](Authenticator::Done done) { authenticator.Verify(user, password, "192.0.2.7", done); });
  }
  // Starts a check with start(done) and runs the request thread until it answers.
  Outcome Await(const std::function<void(Authenticator::Done)>& start) {
    Outcome outcome;
    bool returned = false;
    start([&](bool right) {
      outcome.right = right;
      outcome.answered_inside_verify = !returned;
      outcome.answered_on = std::this_thread::get_id();
    });
    returned = true;
    io_.restart();
    // The worker's post-back is the only thing that ends the wait.
    auto busy = asio::make_work_guard(io_);
    while (!outcome.right && io_.run_one() > 0) {
    }
    return outcome;
  }

  asio::io_context io_;
  RecordTable users_;
  std::string hash_;
  Authenticator authenticator_{io_, users_};
};

TEST_F(AuthenticatorTest, TheHashIsCheckedAsideAndTheAnswerComesBackToTheRequestThread) {
  // Nothing is known before the Authenticator has checked: a page's check
  // counts the password as wrong instead of hashing on the request thread.
  EXPECT_FALSE(KnownPasswordResult(hash_, "Secret"));
  EXPECT_FALSE(IsSignedIn(users_[0], "Secret"));

  const Outcome first = Verify("ann", "Secret");
  ASSERT_TRUE(first.right);
  EXPECT_TRUE(*first.right);
  EXPECT_FALSE(first.answered_inside_verify);
  EXPECT_EQ(first.answered_on, std::this_thread::get_id());

  // Remembered on the request thread before the answer: what follows finds it.
  EXPECT_EQ(KnownPasswordResult(hash_, "Secret"), std::optional<bool>(true));
  EXPECT_EQ(KnownPasswordResult(hash_, "SECRET"), std::optional<bool>(true));
  EXPECT_TRUE(IsSignedIn(users_[0], "Secret"));
  const Outcome again = Verify("ann", "Secret");
  EXPECT_TRUE(again.answered_inside_verify);
  EXPECT_TRUE(*again.right);
}

TEST_F(AuthenticatorTest, WrongPasswordsAndUnknownNamesAreRefusedAndLogged) {
  const Outcome wrong = Verify("ann", "guess");
  ASSERT_TRUE(wrong.right);
  EXPECT_FALSE(*wrong.right);
  EXPECT_FALSE(wrong.answered_inside_verify);
  EXPECT_EQ(KnownPasswordResult(hash_, "guess"), std::optional<bool>(false));
  EXPECT_FALSE(IsSignedIn(users_[0], "guess"));

  // An unknown name costs a check of the dummy hash, and is refused.
  const Outcome unknown = Verify("nobody", "Secret");
  ASSERT_TRUE(unknown.right);
  EXPECT_FALSE(*unknown.right);
  EXPECT_FALSE(unknown.answered_inside_verify);

  std::ifstream file(dir_ / "logs/signin.log");
  const std::string log{std::istreambuf_iterator<char>(file), {}};
  EXPECT_NE(log.find("ann"), std::string::npos) << log;
  EXPECT_NE(log.find("nobody"), std::string::npos) << log;
}

// A share link's password has a hash and no user: it is checked aside in the
// address's line as a sign-in is, a wrong one is logged under the name given,
// and text that is not a hash opens nothing.
TEST_F(AuthenticatorTest, AHashWithoutAUserIsCheckedAsideAndAWrongOneLogged) {
  const std::string link_hash = MakePasswordHash("Sesame");
  auto verify_hash = [&](const std::string& stored, const std::string& given) {
    return Await([&](Authenticator::Done done) {
      authenticator_.VerifyHash(stored, given, "192.0.2.7", "share link abc", done);
    });
  };
  const Outcome right = verify_hash(link_hash, "Sesame");
  ASSERT_TRUE(right.right);
  EXPECT_TRUE(*right.right);
  EXPECT_FALSE(right.answered_inside_verify);
  EXPECT_EQ(right.answered_on, std::this_thread::get_id());

  const Outcome wrong = verify_hash(link_hash, "guess");
  ASSERT_TRUE(wrong.right);
  EXPECT_FALSE(*wrong.right);
  const Outcome clear_text = verify_hash("Sesame", "Sesame");
  ASSERT_TRUE(clear_text.right);
  EXPECT_FALSE(*clear_text.right);

  std::ifstream file(dir_ / "logs/signin.log");
  const std::string log{std::istreambuf_iterator<char>(file), {}};
  EXPECT_NE(log.find("\"share link abc\" from 192.0.2.7"), std::string::npos) << log;
  EXPECT_EQ(log.find("guess"), std::string::npos) << log;
}

// Right and wrong results are kept apart: a flood of wrong guesses never
// pushes a right result out, so its user is not made to wait for a hash again.
TEST_F(AuthenticatorTest, WrongResultsNeverPushOutRightOnes) {
  ASSERT_TRUE(*Verify("ann", "Secret").right);
  for (int i = 0; i < 5000; ++i) RememberPasswordCheck(hash_, "guess" + std::to_string(i), false);
  EXPECT_EQ(KnownPasswordResult(hash_, "Secret"), std::optional<bool>(true));
  EXPECT_EQ(KnownPasswordResult(hash_, "guess4999"), std::optional<bool>(false));
}

// An old clear-text password that was right is hashed on the worker, and the
// owner gets the hash on the request thread before the answer; a wrong one is
// refused at once and hashes nothing.
TEST_F(AuthenticatorTest, ARightClearTextPasswordIsHashedAsideBeforeTheAnswer) {
  users_.push_back("{user=bob}{password=Plain}");
  struct Made {
    std::string user, clear_text, hash;
    std::thread::id on;
  };
  std::vector<Made> made;
  bool answered = false;
  Authenticator upgrading(io_, users_, [&](const std::string& user, const std::string& clear, const std::string& hash) {
    EXPECT_FALSE(answered) << "the hash is handed over before the answer";
    made.push_back({user, clear, hash, std::this_thread::get_id()});
  });

  const Outcome wrong = VerifyWith(upgrading, "bob", "plane");
  EXPECT_FALSE(*wrong.right);
  EXPECT_TRUE(wrong.answered_inside_verify);
  EXPECT_TRUE(made.empty());

  const Outcome right = VerifyWith(upgrading, "bob", "PLAIN");
  answered = true;
  EXPECT_TRUE(*right.right);
  EXPECT_FALSE(right.answered_inside_verify);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].user, "bob");
  EXPECT_EQ(made[0].clear_text, "Plain");
  EXPECT_EQ(made[0].on, std::this_thread::get_id());
  EXPECT_TRUE(IsPasswordHash(made[0].hash));
  EXPECT_TRUE(CheckPasswordHash(made[0].hash, "plain"));
  // Remembered as right, so the request that follows needs no hash.
  EXPECT_EQ(KnownPasswordResult(made[0].hash, "Plain"), std::optional<bool>(true));

  // Without an owner to keep it, the clear-text answer comes at once, as before.
  EXPECT_TRUE(Verify("bob", "plain").answered_inside_verify);
}

}  // namespace
}  // namespace qh
