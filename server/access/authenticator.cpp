#include "server/access/authenticator.h"

#include <memory>

#include "common/files/app_path.h"
#include "common/access/password.h"

namespace qh {

void Authenticator::Verify(const std::string& user, const std::string& password,
                           const std::string& address, Done done) {
  const std::string record = user.empty() ? std::string() : FindRecord(users_, "user", user);
  std::string stored = GetField(record, "password");
  if (record.empty()) stored = std::string(guard_.HashToCheck(std::nullopt));
  if (!stored.empty() && IsPasswordCheckKnown(stored, password)) {
    Finish(user, address, !record.empty() && VerifyPassword(stored, password), done);
    return;
  }
  if (stored.empty()) {
    Finish(user, address, false, done);
    return;
  }
  const auto wait = guard_.DelayBeforeCheck(address, SignInGuard::Clock::now());
  if (wait <= SignInGuard::Clock::duration::zero()) {
    CheckAside(user, std::move(stored), password, address, std::move(done));
    return;
  }
  auto timer = std::make_shared<asio::steady_timer>(io_, wait);
  timer->async_wait([this, timer, user, stored = std::move(stored), password, address,
                     done = std::move(done)](const asio::error_code&) mutable {
    CheckAside(std::move(user), std::move(stored), std::move(password), std::move(address),
               std::move(done));
  });
}

void Authenticator::CheckAside(std::string user, std::string stored, std::string password,
                               std::string address, Done done) {
  // The dummy hash of an unknown name is checked like any other, then refused.
  const bool known_user = !FindRecord(users_, "user", user).empty();
  asio::post(pool_, [this, known_user, user = std::move(user), stored = std::move(stored),
                     given = std::move(password), address = std::move(address),
                     done = std::move(done)]() mutable {
    const bool right = CheckPasswordHash(stored, given) && known_user;
    asio::post(io_, [this, right, user = std::move(user), stored = std::move(stored),
                     given = std::move(given), address = std::move(address),
                     done = std::move(done)] {
      RememberPasswordCheck(stored, given, right);
      Finish(user, address, right, done);
    });
  });
}

void Authenticator::Finish(const std::string& user, const std::string& address, bool right,
                           const Done& done) {
  if (!right) {
    guard_.NoteFailure(address, SignInGuard::Clock::now());
    AppendSignInLog(ProgramFolder() + "logs/signin.log",
                    SignInFailureLine(std::chrono::system_clock::now(), user, address));
  }
  done(right);
}

}  // namespace qh
