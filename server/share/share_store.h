// Share links: what a signed-in user lets visitors without an account see
// (one folder with everything below it, or one file), stored in
// var/shares.db.txt, one record per link:
//   {share=<short id>}{hash=<token digest>}{owner=<user>}{folder=<virtual folder>}
//   {path=<name below it, encoded>}{kind=folder|file}{created=<unix time>}
//   {expires=<unix time, empty: never>}{password=<Argon2id hash, empty: none>}
// The token itself (128 random bits) is shown once, to its maker, and never
// stored: a record file that leaks gives no working link. The short id (the
// digest's first twelve hex digits) names a link in logs and on the list pages.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qh {

struct Share {
  std::string short_id;
  std::string hash;      // hex BLAKE2b-256 of the token
  std::string owner;     // the user who made it
  std::string folder;    // the virtual folder's name
  std::string path;      // the shared name below the folder ('/'-separated; empty: the folder itself)
  bool is_folder = true;
  std::time_t created = 0;
  std::time_t expires = 0;  // 0: never
  std::string password;     // the stored hash, or empty

  bool ExpiredAt(std::time_t now) const { return expires != 0 && now >= expires; }
};

// A new random token (22 characters of URL-safe base64) and its digest.
std::string MakeShareToken();
std::string ShareTokenHash(std::string_view token);
// The short id of a digest: what logs and pages show.
std::string ShortShareId(std::string_view hash);
// True for text that could be a token (URL-safe base64 of 16 bytes).
bool LooksLikeShareToken(std::string_view token);

// The links as stored, the expired ones left out. An expired link found while
// reading is swept: the file is written again without it.
std::vector<Share> LoadShares(std::time_t now);
// Writes the links (atomically); false when the file could not be written.
bool SaveShares(const std::vector<Share>& shares);

// The link whose token is this one, if it is stored and not expired.
std::optional<Share> FindShare(std::string_view token, std::time_t now);

// The file of the records (under the program folder's var/).
std::string SharesFile();

}  // namespace qh
