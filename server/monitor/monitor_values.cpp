/*
 * Checks the monitor's values and builds its two request addresses by appending an encoded query
 * straight after the base address.
 */
#include "server/monitor/monitor_values.h"

#include "common/records/records.h"
#include "server/http/url.h"

namespace qh {

bool IsConfigured(const MonitorValues& v) {
  return !v.host_name.empty() && !v.region.empty() && !v.identifier.empty() &&
         HasServiceAddress(v) && !v.port.empty();
}

bool HasServiceAddress(const MonitorValues& v) {
  return StartsWithText(v.base_address, "http://") || StartsWithText(v.base_address, "https://");
}

// Every value is query-encoded; the host name fills li, host and head, and the region fills both
// region and domain.
std::string UpdateAddress(const MonitorValues& v) {
  const std::string host = EncodeQueryValue(v.host_name);
  const std::string region = EncodeQueryValue(v.region);
  return v.base_address + "submit=B1&update=1&li=" + host + "&host=" + host +
         "&pw=" + EncodeQueryValue(v.identifier) + "&url=auto&port=" + EncodeQueryValue(v.port) +
         "&mail=na&version=" + EncodeQueryValue(v.version_text) + "&head=" + host +
         "&region=" + region + "&domain=" + region;
}

// The offline notice carries only host, password and domain, with url=offline in place of
// url=auto.
std::string OfflineAddress(const MonitorValues& v) {
  return v.base_address + "update=1&host=" + EncodeQueryValue(v.host_name) +
         "&pw=" + EncodeQueryValue(v.identifier) +
         "&url=offline&domain=" + EncodeQueryValue(v.region);
}

}  // namespace qh
