/*
 * Builds the Location that sends a plain-HTTP request to HTTPS. HostWithoutPort keeps a Host
 * header only when it is a plain name or a bracketed IPv6 address. HttpsLocation falls back to the
 * given host otherwise, adds the port unless it is 443, then appends the client's path and query,
 * percent-encoded.
 */
#include "server/http/https_location.h"

#include <cctype>

#include "server/http/url.h"

namespace qh {

namespace {

bool AllOf(const std::string& text, bool (*ok)(unsigned char)) {
  for (unsigned char c : text)
    if (!ok(c)) return false;
  // Empty text fails, so "host:" with nothing after the colon, or "[]", gives an empty host.
  return !text.empty();
}

bool NameChar(unsigned char c) { return std::isalnum(c) || c == '.' || c == '-'; }
bool AddressChar(unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; }
bool Digit(unsigned char c) { return std::isdigit(c); }

// Bytes outside printable ASCII go out percent-encoded, so the header line
// holds nothing a client could misread.
bool PrintableAscii(unsigned char c) { return c > 0x20 && c < 0x7F; }

}  // namespace

std::string HostWithoutPort(const std::string& host_header) {
  std::string host, port;
  if (!host_header.empty() && host_header.front() == '[') {
    const size_t close = host_header.find(']');
    if (close == std::string::npos || !AllOf(host_header.substr(1, close - 1), AddressChar)) return {};
    // The brackets stay: "[::1]:8080" gives "[::1]", ready to be put back into a URL.
    host = host_header.substr(0, close + 1);
    const std::string rest = host_header.substr(close + 1);
    if (!rest.empty() && (rest.front() != ':' || !AllOf(rest.substr(1), Digit))) return {};
    return host;
  }
  const size_t colon = host_header.find(':');
  host = host_header.substr(0, colon);
  if (colon != std::string::npos && !AllOf(host_header.substr(colon + 1), Digit)) return {};
  return AllOf(host, NameChar) ? host : std::string();
}

std::string HttpsLocation(const Request& request, unsigned short port,
                          const std::string& fallback_host) {
  std::string host = HostWithoutPort(request.host);
  if (host.empty()) host = fallback_host;
  std::string location = "https://" + host;
  if (port != 443) location += ":" + std::to_string(port);
  // The path is the client's own, already without spaces or line ends; only
  // an origin-form path is kept.
  const bool absolute = !request.path.empty() && request.path.front() == '/';
  // A path that does not start with '/', such as "*" or an absolute URL, becomes "/".
  location += absolute ? PercentEncode(request.path, PrintableAscii) : "/";
  if (!request.query.empty()) location += "?" + PercentEncode(request.query, PrintableAscii);
  return location;
}

}  // namespace qh
