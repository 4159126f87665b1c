// Zone records of settings/system.db.txt: where a zone's names are checked and
// registered. {const=dnszone}{location=..}{redirect=..}{redirectpath=..}{region=..}
#pragma once

#include <string>
#include <vector>

#include "common/records/records.h"

namespace qh::setup {

// Defaults of a zone record's fields that are missing.
inline constexpr char kDefaultRedirect[] = "";
inline constexpr char kDefaultRedirectPath[] = "dbzone.cgi?";
inline constexpr char kDefaultRegion[] = "";

struct Zone {
  std::string record;        // the whole line, kept as it is for the save
  std::string redirect;      // the zone's name-service address, ending with '/'
  std::string redirect_path; // its query script and '?'
  std::string region;        // the zone's domain
};

Zone ZoneOf(const std::string& record);
// The first zone record (an empty Zone with the defaults when there is none).
Zone FirstZone(const RecordTable& system);
// The first record holding {location=<location>}.
Zone ZoneAt(const RecordTable& system, const std::string& location);
// The location of every zone record that has one, in file order.
std::vector<std::string> ZoneLocations(const RecordTable& system);

// The password of the host name at the name service: 128 bits from the
// system's cryptographic random source, as 32 hexadecimal digits.
std::string MakeUid();

}  // namespace qh::setup
