#include "server/monitor/monitor_values.h"

#include "common/records.h"

namespace qh {

bool IsConfigured(const MonitorValues& v) {
  return !v.host_name.empty() && !v.region.empty() && !v.identifier.empty() &&
         HasServiceAddress(v) && !v.port.empty();
}

bool HasServiceAddress(const MonitorValues& v) {
  return StartsWithText(v.base_address, "http://") || StartsWithText(v.base_address, "https://");
}

std::string EncodeQueryValue(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string UpdateAddress(const MonitorValues& v) {
  const std::string host = EncodeQueryValue(v.host_name);
  const std::string region = EncodeQueryValue(v.region);
  return v.base_address + "submit=B1&update=1&li=" + host + "&host=" + host +
         "&pw=" + EncodeQueryValue(v.identifier) + "&url=auto&port=" + EncodeQueryValue(v.port) +
         "&mail=na&version=" + EncodeQueryValue(v.version_text) + "&head=" + host +
         "&region=" + region + "&domain=" + region;
}

std::string OfflineAddress(const MonitorValues& v) {
  return v.base_address + "update=1&host=" + EncodeQueryValue(v.host_name) +
         "&pw=" + EncodeQueryValue(v.identifier) +
         "&url=offline&domain=" + EncodeQueryValue(v.region);
}

}  // namespace qh
