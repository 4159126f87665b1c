// Checks a user's password against the stored hash. The hash takes tens of
// milliseconds, so it runs on a worker thread of its own and its result comes
// back to the request thread, which alone keeps the remembered results. HTTP
// requests and FTP sessions both sign in through this.
//
// Against guessing: an unknown user name is checked against a dummy hash, so
// it costs the time of a wrong password and names cannot be found by timing;
// an address with repeated failures waits longer before each new check; every
// failed sign-in writes one line to logs/signin.log for fail2ban.
#pragma once

#include <asio.hpp>
#include <functional>
#include <string>

#include "common/records/records.h"
#include "common/access/sign_in_guard.h"

namespace qh {

class Authenticator {
 public:
  using Done = std::function<void(bool right)>;

  // users is the user table; it is read on the request thread only.
  Authenticator(asio::io_context& io, const RecordTable& users) : io_(io), users_(users) {}
  // Waits for a check under way; its result is dropped.
  ~Authenticator() { pool_.join(); }
  Authenticator(const Authenticator&) = delete;
  Authenticator& operator=(const Authenticator&) = delete;

  // Calls done(right) on the request thread: at once when the answer is known
  // (a clear-text password, a remembered result), else after the hash has been
  // checked on the worker, and after the address's wait when it has failed
  // often of late. address is the client's, for that wait and the log line.
  void Verify(const std::string& user, const std::string& password, const std::string& address,
              Done done);

 private:
  // Runs the slow check on the worker and finishes on the request thread.
  void CheckAside(std::string user, std::string stored, std::string password,
                  std::string address, Done done);
  void Finish(const std::string& user, const std::string& address, bool right, const Done& done);

  asio::io_context& io_;
  const RecordTable& users_;
  SignInGuard guard_;  // the address waits, the dummy hash, the log line
  asio::thread_pool pool_{1};
};

}  // namespace qh
