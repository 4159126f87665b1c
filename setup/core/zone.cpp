/*
 * Reads zone records out of the system record table, filling any missing redirect, redirectpath or
 * region field with its default. Also makes random host-name passwords. FirstZone and ZoneAt
 * differ only in the field they search on before ZoneOf builds the Zone.
 */
#include "setup/core/zone.h"

#include <sodium.h>

#include <stdexcept>

namespace qh::setup {

Zone ZoneOf(const std::string& record) {
  return {record, GetField(record, "redirect", kDefaultRedirect),
          GetField(record, "redirectpath", kDefaultRedirectPath),
          GetField(record, "region", kDefaultRegion)};
}

Zone FirstZone(const RecordTable& system) {
  return ZoneOf(FindRecord(system, "const", "dnszone"));
}

Zone ZoneAt(const RecordTable& system, const std::string& location) {
  return ZoneOf(FindRecord(system, "location", location));
}

std::vector<std::string> ZoneLocations(const RecordTable& system) {
  std::vector<std::string> locations;
  for (const std::string& record : system) {
    // Only dnszone records count, and any such record without a location is left out.
    if (!HasField(record, "const", "dnszone")) continue;
    std::string location = GetField(record, "location");
    if (!location.empty()) locations.push_back(location);
  }
  return locations;
}

std::string MakeUid() {
  // libsodium must be initialised before randombytes_buf; a repeated call is harmless.
  if (sodium_init() < 0) throw std::runtime_error("no random source");
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string uid;
  for (unsigned char b : bytes) {
    // High nibble first, so byte 0xa7 becomes "a7"; 16 bytes give 32 digits.
    uid += kHex[b >> 4];
    uid += kHex[b & 15];
  }
  return uid;
}

}  // namespace qh::setup
