// The defences around checking a sign-in (user name and password).
//
// Each password check is an Argon2id hash, slow on purpose. The guard keeps the
// cost of checking from becoming a lever for attackers:
// - verified results are remembered in two bounded caches that forget their
//   least recently used entry, one for right and one for wrong passwords, so a
//   flood of wrong guesses can only push out other wrong guesses;
// - repeated failures from one client address make that address wait longer
//   before its next unremembered check (the count fades with time);
// - an unknown user name is checked against a fixed dummy hash, so that it costs
//   the same time as a wrong password and names cannot be found by timing;
// - every failed sign-in gives one log line in a fixed form for fail2ban.
//
// Thread rule: the caches and the address counts belong to the thread that owns
// the guard (the request thread). HashToCheck and CheckHash are safe on any
// thread, so the slow check can run on a worker.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/support/lru_cache.h"

namespace qh {

class SignInGuard {
 public:
  using Clock = std::chrono::steady_clock;

  struct Limits {
    size_t successes = 4096;   // right (user, password) pairs remembered
    size_t failures = 4096;    // wrong pairs remembered, apart from the right ones
    size_t addresses = 16384;  // client addresses whose failures are counted
    double free_failures = 3;  // failures an address may make before it waits
    Clock::duration first_delay = std::chrono::milliseconds(250);  // the first wait
    Clock::duration longest_delay = std::chrono::seconds(8);       // waits never exceed this
    Clock::duration half_life = std::chrono::minutes(2);           // failure counts halve in this time
  };

  SignInGuard();
  explicit SignInGuard(const Limits& limits);

  // The stored password field of the user's record; nullopt when the user name
  // is not in the table.
  using Stored = std::optional<std::string_view>;

  // The remembered result of checking password against the stored value of
  // user's record; nullopt when it must be checked.
  std::optional<bool> Remembered(std::string_view user, Stored stored, std::string_view password);
  // Records the result of a check, in the cache of right or of wrong passwords.
  void Remember(std::string_view user, Stored stored, std::string_view password, bool right);

  // The hash to check a password against: the stored hash, or the dummy hash
  // when the user is unknown. Old clear-text values are returned as they are;
  // CheckHash compares those directly.
  std::string_view HashToCheck(Stored stored) const;
  // The slow check itself; any thread. A dummy hash never matches.
  bool CheckHash(std::string_view hash, std::string_view password) const;

  // The whole check on the calling thread: remembered result, else CheckHash and
  // Remember. Throttling is the caller's: it waits DelayBeforeCheck first.
  bool Verify(std::string_view user, Stored stored, std::string_view password);

  // How long a check from this client address should wait before it runs (zero
  // while the address has few recent failures). Remembered results need no wait.
  Clock::duration DelayBeforeCheck(std::string_view address, Clock::time_point now);
  // Counts a failed sign-in against the address.
  void NoteFailure(std::string_view address, Clock::time_point now);

 private:
  // A failure count that fades with time.
  struct FailureScore {
    double count = 0;
    Clock::time_point at{};
  };
  std::string Key(std::string_view user, Stored stored, std::string_view password) const;
  double FadedCount(const FailureScore& score, Clock::time_point now) const;

  Limits limits_;
  std::string digest_key_;                         // random per process; keys hold no password
  std::string dummy_hash_;                         // checked for unknown users
  LruCache<std::string, bool> successes_;          // key -> true
  LruCache<std::string, bool> failures_;           // key -> false
  LruCache<std::string, FailureScore> addresses_;  // address group -> recent failures
};

// The part of a client address that failures are counted for: the address
// itself for IPv4, the /64 network for IPv6 (one home connection gets a whole
// /64, so single addresses would cost an attacker nothing).
std::string AddressGroup(std::string_view address);

// The log line of a failed sign-in, without line end:
//   2026-12-12 20:45:01 qhservice: sign-in failed for user "ann" from 192.0.2.7
// The time is local. The user name is cut to 64 bytes and every byte outside
// printable ASCII, the quote and the backslash are written \xNN, so a name can
// never forge the address part. The password is never written.
std::string SignInFailureLine(std::chrono::system_clock::time_point when, std::string_view user,
                              std::string_view address);

// Appends one line and a line end to the sign-in log at path (created with mode
// 0640); false when it cannot be written. One write call per line, so lines
// from several threads or processes never mix.
bool AppendSignInLog(const std::string& path, std::string_view line);

}  // namespace qh
