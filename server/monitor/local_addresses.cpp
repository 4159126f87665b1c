/*
 * Lists the machine's IP addresses as one comma-joined text: getifaddrs yields every interface
 * entry, AddressText turns IPv4 and IPv6 ones into text and drops the rest, and the texts are
 * sorted before joining.
 */
#include "server/monitor/local_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <vector>

namespace qh {

namespace {

std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  const void* raw = nullptr;
  if (address->sa_family == AF_INET)
    raw = &reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
  else if (address->sa_family == AF_INET6)
    raw = &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
  // Other families, such as link-layer entries, and failed conversions give an empty text, which
  // the caller drops.
  if (raw == nullptr || inet_ntop(address->sa_family, raw, text, sizeof text) == nullptr) return {};
  return text;
}

}  // namespace

std::string LocalAddressList() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::vector<std::string> addresses;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr) continue;
    std::string text = AddressText(entry->ifa_addr);
    if (!text.empty()) addresses.push_back(std::move(text));
  }
  freeifaddrs(list);
  std::sort(addresses.begin(), addresses.end());
  std::string joined;
  for (const std::string& address : addresses) {
    if (!joined.empty()) joined += ',';
    joined += address;
  }
  return joined;
}

}  // namespace qh
