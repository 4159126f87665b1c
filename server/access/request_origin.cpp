/*
 * Decides whether a request began on another site, reading Sec-Fetch-Site first and then Origin or
 * Referer. SiteOf turns a scheme and an authority into a lower-cased scheme, a lower-cased host
 * and a numeric port, using 80 or 443 when no port is given. SiteOfAddress cuts a whole address
 * down to those two parts before calling SiteOf. NamesThisSite compares all three fields of the
 * named site with the site the request reached, and an address that cannot be read never names
 * this site. The loopback test for peer addresses also lives here.
 */
#include "server/access/request_origin.h"

#include <optional>
#include <string>

#include "common/records/records.h"
#include "server/http/https_location.h"

namespace qh {

namespace {

struct SiteAddress {
  std::string scheme, host;
  unsigned port = 0;
  bool operator==(const SiteAddress&) const = default;
};

// Only http and https are known; any other scheme makes SiteOf return nullopt.
std::optional<unsigned> DefaultPort(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return std::nullopt;
}

// The site of scheme and an authority "host[:port]"; nullopt when the
// authority holds anything else (user information, a bad port, no host).
std::optional<SiteAddress> SiteOf(std::string_view scheme, std::string_view authority) {
  // The scheme is lower-cased before DefaultPort runs, so "HTTPS" still gets 443.
  SiteAddress site{AsciiLower(scheme), {}, 0};
  const std::optional<unsigned> default_port = DefaultPort(site.scheme);
  const std::string host = HostWithoutPort(std::string(authority));
  if (!default_port || host.empty()) return std::nullopt;
  site.host = AsciiLower(host);
  // HostWithoutPort returns the front of the authority, so what follows it is the port part, e.g.
  // "example.org:8080" leaves ":8080".
  std::string_view port = authority.substr(host.size());
  if (port.empty()) {
    site.port = *default_port;
    return site;
  }
  port.remove_prefix(1);  // HostWithoutPort let only ":digits" follow the host
  // Five digits at most keep the sum below 100000, so the unsigned value cannot overflow; ":99999"
  // passes this check but fails the next one.
  if (port.empty() || port.size() > 5) return std::nullopt;
  for (char c : port) site.port = site.port * 10 + static_cast<unsigned>(c - '0');
  // Port 0 and ports above 65535 are refused, so ":0" and ":70000" name no site.
  if (site.port == 0 || site.port > 65535) return std::nullopt;
  return site;
}

// The site of "scheme://authority/anything".
std::optional<SiteAddress> SiteOfAddress(std::string_view address) {
  // An address with no "://", such as the Origin "null" or a relative Referer, has no site.
  const size_t separator = address.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = address.substr(0, separator);
  std::string_view rest = address.substr(separator + 3);
  return SiteOf(scheme, rest.substr(0, rest.find_first_of("/?#")));
}

}  // namespace

bool NamesThisSite(std::string_view address, const Request& request) {
  const std::optional<SiteAddress> named = SiteOfAddress(address);
  // The reached site comes from the listener's secure flag and the Host header; an empty or
  // malformed Host makes the answer false.
  const std::optional<SiteAddress> reached = SiteOf(request.secure ? "https" : "http", request.host);
  return named && reached && *named == *reached;
}

bool ComesFromAnotherSite(const Request& request) {
  // When Sec-Fetch-Site is present it alone decides, and every value other than same-origin or
  // none counts as another site, unknown values included.
  if (!request.sec_fetch_site.empty())
    return !SameText(request.sec_fetch_site, "same-origin") && !SameText(request.sec_fetch_site, "none");
  // An Origin that cannot be read, such as "null", is not this site, so the request counts as
  // coming from another site.
  if (!request.origin.empty()) return !NamesThisSite(request.origin, request);
  if (!request.referer.empty()) return !NamesThisSite(request.referer, request);
  return false;
}

bool IsLoopbackPeer(const std::string& address) {
  return address.rfind("127.", 0) == 0 || address == "::1";
}

}  // namespace qh
