// Checks a user's password against the stored hash. The hash takes tens of
// milliseconds, so it runs on a worker thread of its own and its result comes
// back to the request thread, which alone keeps the remembered results. HTTP
// requests and FTP sessions both sign in through this.
//
// Against guessing: an unknown user name is checked against a dummy hash, so
// it costs the time of a wrong password and names cannot be found by timing;
// the checks of one client address (an IPv6 client's /64) wait in one line
// and run one at a time, each after the address's wait, which grows with its
// recent failures: many connections guess no faster than one; every failed
// sign-in writes one line to logs/signin.log for fail2ban.
//
// An old clear-text password that was right is hashed on the worker as well,
// and the hash handed to the owner (HashMade) before the answer, so that the
// user table never keeps the clear text after a sign-in.
#pragma once

#include <asio.hpp>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>

#include "common/records/records.h"
#include "common/access/sign_in_guard.h"

namespace qh {

class Authenticator {
 public:
  using Done = std::function<void(bool right)>;
  // Called on the request thread with the user whose stored clear-text
  // password was right, that stored text, and the hash of the password given.
  using HashMade = std::function<void(const std::string& user, const std::string& clear_text,
                                      const std::string& hash)>;

  // users is the user table; it is read on the request thread only.
  Authenticator(asio::io_context& io, const RecordTable& users, HashMade hash_made = {})
      : io_(io), users_(users), hash_made_(std::move(hash_made)) {}
  // Waits for a check under way; its result is dropped.
  ~Authenticator() { pool_.join(); }
  Authenticator(const Authenticator&) = delete;
  Authenticator& operator=(const Authenticator&) = delete;

  // Calls done(right) on the request thread: at once when the answer is known
  // (a clear-text password, a remembered result), else after the hash has been
  // checked on the worker, once the checks of the same address before it are
  // done and the address's wait has passed. address is the client's, for that
  // line, that wait and the log line.
  void Verify(const std::string& user, const std::string& password, const std::string& address,
              Done done);
  // The same for a password that belongs to no user (a share link's): hash is
  // its stored hash, and who names it in the failure's log line. It waits in
  // the address's line like a sign-in, and a wrong one counts against the
  // address alike.
  void VerifyHash(const std::string& hash, const std::string& password, const std::string& address,
                  const std::string& who, Done done);

 private:
  struct Check {
    std::string user, stored, password, address;
    Done done;
    bool of_user = true;  // right only while the user still exists
  };
  // The checks of one address group, in the order they came. Its length is
  // bounded by the connections one address may hold (HTTP and FTP).
  struct Line {
    std::deque<Check> checks;
    bool running = false;  // the first check is waiting its turn's delay or being hashed
  };

  // Puts a check that needs the hash in its address's line.
  void Enqueue(Check check);
  // Starts the first check of the group's line after the address's wait, or
  // forgets the line when it is empty.
  void RunNext(const std::string& group);
  // Runs the slow check of the line's first check on the worker and finishes
  // on the request thread.
  void CheckAside(const std::string& group);
  // Hashes a right clear-text password on the worker, hands the hash to
  // hash_made_ on the request thread, then answers right.
  void HashAside(const std::string& user, const std::string& clear_text, const std::string& password, Done done);
  // Counts a failure against the address and logs it; a right password changes nothing.
  void NoteResult(const std::string& user, const std::string& address, bool right);

  asio::io_context& io_;
  const RecordTable& users_;
  HashMade hash_made_;
  SignInGuard guard_;  // the address waits, the dummy hash, the log line
  std::unordered_map<std::string, Line> lines_;  // address group -> its checks
  asio::thread_pool pool_{1};
};

}  // namespace qh
