/*
 * Issues and checks password tickets of the form "<expiry>.<mac>". The expiry is a decimal Unix
 * time 43200 seconds (12 × 3600) after issue. The mac is a keyed BLAKE2b over the link's digest
 * and that expiry. The key is drawn once per process, so tickets issued before a restart fail. The
 * check recomputes the mac from the ticket's own expiry, compares it in constant time, and only
 * then tests the time.
 */
#include "server/share/share_ticket.h"

#include <sodium.h>

#include <algorithm>
#include <array>

namespace qh {

namespace {

constexpr std::time_t kTicketSeconds = 12 * 3600;

// The key is drawn on the first call; static local initialisation is done once even across
// threads.
const unsigned char* TicketKey() {
  static const auto key = [] {
    std::array<unsigned char, crypto_generichash_KEYBYTES> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    return bytes;
  }();
  return key.data();
}

std::string Mac(std::string_view share_hash, std::string_view expiry) {
  const std::string message = std::string(share_hash) + "|" + std::string(expiry);
  unsigned char mac[crypto_generichash_BYTES];
  crypto_generichash(mac, sizeof mac, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size(), TicketKey(), crypto_generichash_KEYBYTES);
  char hex[sizeof mac * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
  return hex;
}

}  // namespace

std::string MakeShareTicket(std::string_view share_hash, std::time_t now) {
  const std::string expiry = std::to_string(now + kTicketSeconds);
  return expiry + "." + Mac(share_hash, expiry);
}

bool ShareTicketValid(std::string_view ticket, std::string_view share_hash, std::time_t now) {
  const std::size_t dot = ticket.find('.');
  // At most 12 digits keeps std::stoll below overflow; for example, "44200.<mac>" passes the shape
  // test.
  if (dot == std::string_view::npos || dot == 0 || dot > 12) return false;
  const std::string_view expiry = ticket.substr(0, dot);
  if (!std::all_of(expiry.begin(), expiry.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const std::string mac = Mac(share_hash, expiry);
  const std::string_view given = ticket.substr(dot + 1);
  if (given.size() != mac.size() || sodium_memcmp(given.data(), mac.data(), mac.size()) != 0) return false;
  // An expiry equal to now already counts as ended.
  return std::stoll(std::string(expiry)) > now;
}

}  // namespace qh
