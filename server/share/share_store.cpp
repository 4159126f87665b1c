/*
 * Stores share links in a record file and makes and checks their tokens. A token is drawn from
 * libsodium's random source and encoded as URL-safe base64. Only the token's BLAKE2b digest is
 * written, so a lookup hashes the presented token and compares it with the digest of each loaded
 * link. Reading drops records that do not parse or have expired, and writes the file again when
 * any were dropped, so FindShare sees only live links.
 */
#include "server/share/share_store.h"

#include <sodium.h>

#include <algorithm>

#include "common/files/app_path.h"
#include "common/records/record_file.h"
#include "common/records/records.h"
#include "server/http/url.h"

namespace qh {

namespace {

// Sixteen bytes give 22 characters of unpadded URL-safe base64 (22 × 6 = 132 bits ≥ 128), the
// exact length LooksLikeShareToken demands.
constexpr std::size_t kTokenBytes = 16;
// Twelve hex digits keep 48 bits of the digest.
constexpr std::size_t kShortIdDigits = 12;

// Owner, folder and path are stored query-encoded and decoded again by ShareOf; an expiry of 0 is
// written as an empty field.
std::string RecordOf(const Share& share) {
  std::string record;
  SetField(record, "share", share.short_id);
  SetField(record, "hash", share.hash);
  SetField(record, "owner", EncodeQueryValue(share.owner));
  SetField(record, "folder", EncodeQueryValue(share.folder));
  SetField(record, "path", EncodeQueryValue(share.path));
  SetField(record, "kind", share.is_folder ? "folder" : "file");
  SetField(record, "created", std::to_string(share.created));
  SetField(record, "expires", share.expires ? std::to_string(share.expires) : "");
  SetField(record, "password", share.password);
  return record;
}

// Any text that is not plain digits, including an empty field or a sign, reads as 0, which for
// "expires" means never.
std::time_t TimeField(const std::string& record, std::string_view key) {
  const std::string text = GetField(record, key);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return static_cast<std::time_t>(std::stoll(text));
}

// A record is refused unless its hash has 64 hex digits (32 bytes). The short id is derived again
// from the hash, not read, and any kind other than "file" reads as a folder.
std::optional<Share> ShareOf(const std::string& record) {
  Share share;
  share.hash = GetField(record, "hash");
  if (share.hash.size() != crypto_generichash_BYTES * 2) return std::nullopt;
  share.short_id = ShortShareId(share.hash);
  share.owner = UrlDecodeForm(GetField(record, "owner"));
  share.folder = UrlDecodeForm(GetField(record, "folder"));
  share.path = UrlDecodeForm(GetField(record, "path"));
  share.is_folder = GetField(record, "kind") != "file";
  share.created = TimeField(record, "created");
  share.expires = TimeField(record, "expires");
  share.password = GetField(record, "password");
  return share;
}

}  // namespace

std::string SharesFile() { return ProgramFolder() + "var/shares.db.txt"; }

std::string MakeShareToken() {
  unsigned char bytes[kTokenBytes];
  randombytes_buf(bytes, sizeof bytes);
  // The encoded length includes the terminating NUL, so the buffer is returned as a C string.
  char text[sodium_base64_ENCODED_LEN(kTokenBytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(text, sizeof text, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  sodium_memzero(bytes, sizeof bytes);
  return text;
}

// The digest is unkeyed BLAKE2b of 32 bytes, in 64 lowercase hex digits.
std::string ShareTokenHash(std::string_view token) {
  unsigned char digest[crypto_generichash_BYTES];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

std::string ShortShareId(std::string_view hash) { return std::string(hash.substr(0, kShortIdDigits)); }

bool LooksLikeShareToken(std::string_view token) {
  return token.size() == 22 && std::all_of(token.begin(), token.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_';
         });
}

// Empty records are skipped without causing a rewrite; unparsable or expired ones do cause one.
std::vector<Share> LoadShares(std::time_t now) {
  RecordTable records;
  LoadRecordList(SharesFile(), records);
  std::vector<Share> shares;
  bool swept = false;
  for (const std::string& record : records) {
    if (record.empty()) continue;
    auto share = ShareOf(record);
    if (share && !share->ExpiredAt(now))
      shares.push_back(std::move(*share));
    else
      swept = true;
  }
  // A file that cannot be written now is swept again at the next reading.
  if (swept) SaveShares(shares);
  return shares;
}

bool SaveShares(const std::vector<Share>& shares) {
  RecordTable records;
  records.reserve(shares.size());
  for (const Share& share : shares) records.push_back(RecordOf(share));
  return SaveRecordList(SharesFile(), records);
}

// The shape check spares a hash and a file read for text that cannot be a token. The comparison is
// constant-time over 64 bytes, and every loaded hash has that length.
std::optional<Share> FindShare(std::string_view token, std::time_t now) {
  if (!LooksLikeShareToken(token)) return std::nullopt;
  const std::string hash = ShareTokenHash(token);
  for (Share& share : LoadShares(now))
    if (sodium_memcmp(share.hash.data(), hash.data(), hash.size()) == 0) return std::move(share);
  return std::nullopt;
}

}  // namespace qh
