#include "server/access/authenticator.h"

#include "common/password.h"

namespace qh {

void Authenticator::Verify(const std::string& user, const std::string& password, Done done) {
  const std::string stored =
      user.empty() ? std::string() : GetField(FindRecord(users_, "user", user), "password");
  if (stored.empty() || IsPasswordCheckKnown(stored, password)) {
    done(!stored.empty() && VerifyPassword(stored, password));
    return;
  }
  asio::post(pool_, [&io = io_, stored, given = password, done = std::move(done)]() mutable {
    const bool right = CheckPasswordHash(stored, given);
    asio::post(io, [stored = std::move(stored), given = std::move(given), right,
                    done = std::move(done)] {
      RememberPasswordCheck(stored, given, right);
      done(right);
    });
  });
}

}  // namespace qh
