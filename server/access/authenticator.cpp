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
  const std::optional<bool> known = stored.empty() ? std::nullopt : KnownPasswordResult(stored, password);
  if (known) {
    const bool right = !record.empty() && *known;
    NoteResult(user, address, right);
    if (right && hash_made_ && !IsPasswordHash(stored)) {
      HashAside(user, stored, password, std::move(done));
      return;
    }
    done(right);
    return;
  }
  if (stored.empty()) {
    NoteResult(user, address, false);
    done(false);
    return;
  }
  Enqueue({user, std::move(stored), password, address, std::move(done)});
}

void Authenticator::VerifyHash(const std::string& hash, const std::string& password,
                               const std::string& address, const std::string& who, Done done) {
  // Only a hash is a password here: other text in its place opens nothing.
  if (!IsPasswordHash(hash)) {
    done(false);
    return;
  }
  const std::optional<bool> known = KnownPasswordResult(hash, password);
  if (known) {
    NoteResult(who, address, *known);
    done(*known);
    return;
  }
  Enqueue({who, hash, password, address, std::move(done), false});
}

// Checks from one address run one after the other, so that each one's wait
// counts the failures of all those before it.
void Authenticator::Enqueue(Check check) {
  const std::string group = AddressGroup(check.address);
  Line& line = lines_[group];
  line.checks.push_back(std::move(check));
  if (!line.running) RunNext(group);
}

void Authenticator::RunNext(const std::string& group) {
  const auto found = lines_.find(group);
  if (found == lines_.end()) return;
  Line& line = found->second;
  if (line.checks.empty()) {
    lines_.erase(found);
    return;
  }
  line.running = true;
  const auto wait = guard_.DelayBeforeCheck(line.checks.front().address, SignInGuard::Clock::now());
  if (wait <= SignInGuard::Clock::duration::zero()) {
    CheckAside(group);
    return;
  }
  auto timer = std::make_shared<asio::steady_timer>(io_, wait);
  timer->async_wait([this, timer, group](const asio::error_code&) { CheckAside(group); });
}

void Authenticator::CheckAside(const std::string& group) {
  const Check& check = lines_.at(group).checks.front();
  // The dummy hash of an unknown name is checked like any other, then refused.
  const bool known_user = !check.of_user || !FindRecord(users_, "user", check.user).empty();
  asio::post(pool_, [this, known_user, group, stored = check.stored, given = check.password] {
    const bool right = CheckPasswordHash(stored, given) && known_user;
    asio::post(io_, [this, right, group] {
      Line& line = lines_.at(group);
      Check check = std::move(line.checks.front());
      line.checks.pop_front();
      line.running = false;
      RememberPasswordCheck(check.stored, check.password, right);
      // The failure is counted before the next check of the line learns its wait.
      NoteResult(check.user, check.address, right);
      RunNext(group);
      check.done(right);
    });
  });
}

void Authenticator::HashAside(const std::string& user, const std::string& clear_text,
                              const std::string& password, Done done) {
  asio::post(pool_, [this, user, clear_text, password, done = std::move(done)]() mutable {
    std::string hash;
    try {
      hash = MakePasswordHash(password);
    } catch (const std::exception&) {
      // Out of memory: the clear text stays until the next sign-in.
    }
    asio::post(io_, [this, user, clear_text, password, hash = std::move(hash), done = std::move(done)] {
      if (!hash.empty()) {
        // Known as right from its making: the next request needs no hash.
        RememberPasswordCheck(hash, password, true);
        hash_made_(user, clear_text, hash);
      }
      done(true);
    });
  });
}

void Authenticator::NoteResult(const std::string& user, const std::string& address, bool right) {
  if (right) return;
  guard_.NoteFailure(address, SignInGuard::Clock::now());
  AppendSignInLog(ProgramFolder() + "logs/signin.log",
                  SignInFailureLine(std::chrono::system_clock::now(), user, address));
}

}  // namespace qh
