#include "common/access/password.h"

#include <sodium.h>

#include <stdexcept>

#include "common/support/lru_cache.h"
#include "common/records/records.h"

namespace qh {

namespace {

constexpr std::string_view kHashPrefix = "$argon2id$";
constexpr size_t kCacheLimit = 4096;
// Argon2id with 19 MiB and two passes: the common recommendation for a login
// hash, about 11 ms here. Every check runs on the request thread, so a heavier
// setting would let a stream of wrong passwords stall the whole server.
constexpr unsigned long long kOpsLimit = 2;
constexpr size_t kMemLimit = 19u << 20;

void InitSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium cannot start");
}

// The cache key: the stored hash and a keyed digest of the given password.
// The digest key is random per process, so the cache holds nothing that helps
// an attacker who reads the process memory more than the hash itself would.
std::string CacheKey(std::string_view stored, std::string_view given) {
  static unsigned char key[crypto_generichash_KEYBYTES];
  static const bool keyed = (randombytes_buf(key, sizeof key), true);
  (void)keyed;
  unsigned char digest[32];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(given.data()),
                     given.size(), key, sizeof key);
  std::string out(stored);
  out.push_back('\0');
  out.append(reinterpret_cast<const char*>(digest), sizeof digest);
  return out;
}

// Results of earlier checks: a browser repeats the same credentials with every
// request, and a repeated wrong guess costs nothing new. Right and wrong
// results are kept apart and each forgets its least recently used entry, so a
// flood of wrong guesses can only push out other wrong guesses.
struct CheckedResults {
  LruCache<std::string, bool> right{kCacheLimit};
  LruCache<std::string, bool> wrong{kCacheLimit};
};

CheckedResults& Checked() {
  static CheckedResults results;
  return results;
}

}  // namespace

std::string MakePasswordHash(std::string_view password) {
  InitSodium();
  std::string lowered = AsciiLower(password);
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, lowered.data(), lowered.size(), kOpsLimit, kMemLimit) != 0)
    throw std::runtime_error("out of memory while hashing a password");
  return out;
}

std::string HashPassword(std::string_view password) {
  std::string hash = MakePasswordHash(password);
  // The new hash matches this password by its making: remembered, so that a
  // password just set is known without hashing again.
  RememberPasswordCheck(hash, password, true);
  return hash;
}

bool IsPasswordHash(std::string_view stored) { return stored.rfind(kHashPrefix, 0) == 0; }

// The last check answered from memory: a page and its pictures repeat the
// same credentials, and each request asks twice (before and during handling).
struct LastCheck {
  std::string stored, given;
  bool right = false;
};

LastCheck& Last() {
  static LastCheck last;
  return last;
}

const bool* RememberedResult(std::string_view stored, std::string_view given) {
  LastCheck& last = Last();
  if (last.stored == stored && last.given == given) return &last.right;
  InitSodium();
  const std::string key = CacheKey(stored, AsciiLower(given));
  const bool* hit = Checked().right.Find(key);
  if (!hit) hit = Checked().wrong.Find(key);
  if (!hit) return nullptr;
  last = {std::string(stored), std::string(given), *hit};
  return &last.right;
}

bool IsPasswordCheckKnown(std::string_view stored, std::string_view given) {
  return !IsPasswordHash(stored) || RememberedResult(stored, given) != nullptr;
}

bool CheckPasswordHash(std::string_view stored, std::string_view given) {
  InitSodium();
  std::string lowered = AsciiLower(given);
  std::string hash(stored);
  return crypto_pwhash_str_verify(hash.c_str(), lowered.data(), lowered.size()) == 0;
}

void RememberPasswordCheck(std::string_view stored, std::string_view given, bool right) {
  InitSodium();
  (right ? Checked().right : Checked().wrong).Put(CacheKey(stored, AsciiLower(given)), right);
  Last() = {};
}

std::optional<bool> KnownPasswordResult(std::string_view stored, std::string_view given) {
  if (!IsPasswordHash(stored)) return SameText(stored, given);
  if (const bool* known = RememberedResult(stored, given)) return *known;
  return std::nullopt;
}

bool VerifyPassword(std::string_view stored, std::string_view given) {
  if (!IsPasswordHash(stored)) return SameText(stored, given);
  if (const bool* known = RememberedResult(stored, given)) return *known;
  bool right = CheckPasswordHash(stored, given);
  RememberPasswordCheck(stored, given, right);
  return right;
}

}  // namespace qh
