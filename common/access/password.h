// Stored passwords: an Argon2id hash of the password with its ASCII letters
// lower-cased, so that the comparison stays insensitive to letter case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qh {

// The text to store in a user record's password field (its result remembered
// as right for this password, see KnownPasswordResult).
std::string HashPassword(std::string_view password);
// The same hash, remembering nothing: safe on any thread.
std::string MakePasswordHash(std::string_view password);
// True when the stored text is such a hash (anything else is an old clear-text password).
bool IsPasswordHash(std::string_view stored);
// Compares a given password with the stored one: through the hash, or, for an
// old clear-text value, without regard to ASCII letter case. Results are
// remembered in memory (keyed by the stored hash and a keyed digest of the
// given password), so repeated requests do not pay for the hash each time.
// It blocks for the hash (tens of milliseconds): the server never calls it;
// it checks through its Authenticator, and its pages ask KnownPasswordResult.
bool VerifyPassword(std::string_view stored, std::string_view given);

// The result as far as it is known without hashing: an old clear-text value
// compared, or the result the Authenticator remembered; nothing when only the
// hash could tell.
std::optional<bool> KnownPasswordResult(std::string_view stored, std::string_view given);

// The pieces of VerifyPassword for a caller that runs the slow check on another
// thread. The remembered results belong to the thread that serves requests:
// only IsPasswordCheckKnown and RememberPasswordCheck touch them.
bool IsPasswordCheckKnown(std::string_view stored, std::string_view given);
// The Argon2id check alone; safe on any thread, remembers nothing.
bool CheckPasswordHash(std::string_view stored, std::string_view given);
void RememberPasswordCheck(std::string_view stored, std::string_view given, bool right);

}  // namespace qh
