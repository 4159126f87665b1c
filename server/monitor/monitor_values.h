// What the address monitor is told at start, and the two addresses it asks for.
#pragma once

#include <string>
#include <string_view>

namespace qh {

// Plain texts handed to the monitor before its thread starts; it reads nothing else.
struct MonitorValues {
  std::string host_name;     // the dynamic host name's label
  std::string region;        // the zone the label lives under
  std::string identifier;    // the account's password at the name service
  std::string port;          // the HTTP port this server listens on
  std::string base_address;  // the name service's script address, ending in "?"
  std::string version_text;  // "OS" + system name + "VER" + build identifier
};

// True when every value an update needs is there and the base address is an
// http or https address (a bare path would be looked up as a host name).
bool IsConfigured(const MonitorValues& values);
// True when the base address names an http or https service at all.
bool HasServiceAddress(const MonitorValues& values);

// The periodic update: the name service takes the address the request comes from.
std::string UpdateAddress(const MonitorValues& values);
// The notice sent once when the server stops.
std::string OfflineAddress(const MonitorValues& values);

}  // namespace qh
