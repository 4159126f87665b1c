/*
 * Puts SignInGuard's defences into practice: Verify answers a (user, stored value, password)
 * triple from the right-or-wrong caches, or else checks the hash (the dummy one for unknown names)
 * and caches the result. Cache keys hold a per-process keyed digest of the lower-cased password,
 * never the password. Throttling is separate and driven by the caller: DelayBeforeCheck reads the
 * fading failure score of the client's address group, and NoteFailure raises it. The free
 * functions build the fixed-form failure line and append it to the sign-in log.
 */
#include "common/access/sign_in_guard.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <stdexcept>

#include "common/access/password.h"
#include "common/files/private_mode.h"
#include "common/records/records.h"

namespace qh {

namespace {

constexpr size_t kLoggedNameBytes = 64;

// Throws when libsodium cannot start. The same random bytes serve as the digest key and as the
// random password behind the dummy hash.
std::string RandomKey() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  std::string key(crypto_generichash_KEYBYTES, '\0');
  randombytes_buf(key.data(), key.size());
  return key;
}

// A field of the cache key; the length first, so fields cannot run together.
void AppendPart(std::string& key, std::string_view part) {
  // Example: user "ann" gives "3:ann", so "ab"+"c" and "a"+"bc" can never give the same key.
  key += std::to_string(part.size());
  key += ':';
  key += part;
}

std::string EscapedName(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // The cut to 64 bytes comes before escaping, so one name yields at most 256 characters. A
  // newline becomes "\x0a" and a quote "\x22".
  for (char ch : name.substr(0, kLoggedNameBytes)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

}  // namespace

SignInGuard::SignInGuard() : SignInGuard(Limits{}) {}

// Construction pays for one full Argon2id hash, made for the dummy.
SignInGuard::SignInGuard(const Limits& limits)
    : limits_(limits),
      digest_key_(RandomKey()),
      // A real hash of a random password, made with the same settings as every
      // stored hash, so that checking against it takes the same time.
      dummy_hash_(HashPassword(RandomKey())),
      successes_(limits.successes),
      failures_(limits.failures),
      addresses_(limits.addresses) {}

std::string SignInGuard::Key(std::string_view user, Stored stored,
                             std::string_view password) const {
  // Passwords compare without ASCII case, so the digest is of the lower-cased
  // text; keyed per process, so the cache holds nothing worth stealing.
  const std::string lowered = AsciiLower(password);
  unsigned char digest[32];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(lowered.data()),
                     lowered.size(), reinterpret_cast<const unsigned char*>(digest_key_.data()),
                     digest_key_.size());
  // Example: user "Ann" with stored value "x" gives "3:ann" + "k" + "1:x" + 32 digest bytes. The
  // stored value is part of the key, so entries made before a password change no longer match. The
  // fixed-length digest comes last, so it needs no length.
  std::string key;
  AppendPart(key, AsciiLower(user));
  // 'k' and a known user's stored value, or 'u' alone for an unknown user.
  key += stored ? 'k' : 'u';
  if (stored) AppendPart(key, *stored);
  key.append(reinterpret_cast<const char*>(digest), sizeof digest);
  return key;
}

std::optional<bool> SignInGuard::Remembered(std::string_view user, Stored stored,
                                            std::string_view password) {
  const std::string key = Key(user, stored, password);
  // The two caches are checked in this order, but Remember erases a key from one cache before
  // putting it in the other, so a key is never in both.
  if (successes_.Find(key)) return true;
  if (failures_.Find(key)) return false;
  return std::nullopt;
}

void SignInGuard::Remember(std::string_view user, Stored stored,
                           std::string_view password, bool right) {
  const std::string key = Key(user, stored, password);
  if (right) {
    failures_.Erase(key);
    successes_.Put(key, true);
  } else {
    successes_.Erase(key);
    failures_.Put(key, false);
  }
}

std::string_view SignInGuard::HashToCheck(Stored stored) const {
  return stored ? *stored : std::string_view(dummy_hash_);
}

bool SignInGuard::CheckHash(std::string_view hash, std::string_view password) const {
  if (!IsPasswordHash(hash)) return SameText(hash, password);
  const bool right = CheckPasswordHash(hash, password);
  // A password that happens to verify against the dummy hash still fails, so an unknown user can
  // never sign in.
  return right && hash != dummy_hash_;
}

bool SignInGuard::Verify(std::string_view user, Stored stored,
                         std::string_view password) {
  if (std::optional<bool> known = Remembered(user, stored, password)) return *known;
  const bool right = CheckHash(HashToCheck(stored), password);
  Remember(user, stored, password, right);
  return right;
}

double SignInGuard::FadedCount(const FailureScore& score, Clock::time_point now) const {
  const double elapsed = std::chrono::duration<double>(now - score.at).count();
  const double half_life = std::chrono::duration<double>(limits_.half_life).count();
  // When now is not after the last failure, or the half-life is zero or less, the count does not
  // fade. Example: 4 failures two minutes old with a two-minute half-life fade to 2.
  if (elapsed <= 0 || half_life <= 0) return score.count;
  return score.count * std::exp2(-elapsed / half_life);
}

SignInGuard::Clock::duration SignInGuard::DelayBeforeCheck(std::string_view address,
                                                          Clock::time_point now) {
  const FailureScore* score = addresses_.Find(AddressGroup(address));
  if (!score) return Clock::duration::zero();
  // Example with the default limits (3 free failures, 250 ms first wait, 8 s longest): a faded
  // count of 2.9 gives floor(-0.1) = -1 and no wait, 3.5 gives 0 and 250 ms, 5.4 gives 2 and 1 s,
  // and 8 or more reaches the 8 s cap.
  const double excess = std::floor(FadedCount(*score, now) - limits_.free_failures);
  if (excess < 0) return Clock::duration::zero();
  const double longest = static_cast<double>(limits_.longest_delay.count());
  // Capping the exponent at 62 keeps the double finite before the cap to longest_delay. Both
  // durations count in Clock ticks, so the units agree.
  const double delay = static_cast<double>(limits_.first_delay.count()) * std::exp2(std::min(excess, 62.0));
  return Clock::duration(static_cast<Clock::rep>(std::min(delay, longest)));
}

void SignInGuard::NoteFailure(std::string_view address, Clock::time_point now) {
  const std::string group = AddressGroup(address);
  FailureScore score;
  // The old score is first faded to now, then raised by one and stamped now, so the stored count
  // always holds its value at score.at.
  if (const FailureScore* old = addresses_.Find(group)) score.count = FadedCount(*old, now);
  score.count += 1;
  score.at = now;
  addresses_.Put(group, score);
}

std::string AddressGroup(std::string_view address) {
  const std::string text(address);
  unsigned char bytes[16];
  // Text without a colon, or text that does not parse as IPv6, is its own group unchanged.
  if (text.find(':') == std::string::npos || ::inet_pton(AF_INET6, text.c_str(), bytes) != 1)
    return text;
  // An IPv4 address written as IPv6 (::ffff:a.b.c.d) counts as itself.
  static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::equal(kMapped, kMapped + 12, bytes)) return text.substr(text.rfind(':') + 1);
  char out[INET6_ADDRSTRLEN];
  // Zeroing the interface half leaves the /64 network. Example: "2001:db8::1:2:3:4" becomes
  // "2001:db8::/64".
  std::fill(bytes + 8, bytes + 16, 0);
  ::inet_ntop(AF_INET6, bytes, out, sizeof out);
  return std::string(out) + "/64";
}

std::string SignInFailureLine(std::chrono::system_clock::time_point when, std::string_view user,
                              std::string_view address) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  ::localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(stamp) + " qhservice: sign-in failed for user \"" + EscapedName(user) +
         "\" from " + EscapedName(address);
}

bool AppendSignInLog(const std::string& path, std::string_view line) {
  // This is the path up to and including its last '/', or empty when there is no slash.
  // ModeWithinFolder derives the creation mode from it and 0640.
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                        ModeWithinFolder(folder, 0640));
  if (fd < 0) return false;
  std::string bytes(line);
  bytes += '\n';
  ssize_t written;
  do {
    // Only an interrupted write is retried. A short write is not continued and counts as failure.
    written = ::write(fd, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  // close runs before the length comparison, so the descriptor is released whether or not the
  // write succeeded.
  const bool ok = ::close(fd) == 0 && written == static_cast<ssize_t>(bytes.size());
  return ok;
}

}  // namespace qh
