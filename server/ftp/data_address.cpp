/*
 * Turns the client's PORT and EPRT arguments into TCP endpoints, formats the PASV and EPSV
 * replies, and decides whether an active data connection may go to a given endpoint. The parsers
 * share a splitter and a bounded number reader, and give nullopt on any malformed part rather than
 * a partial result.
 */
#include "server/ftp/data_address.h"

#include <charconv>
#include <vector>

#include "server/http/listen_socket.h"

namespace qh::ftp {

namespace {

// Only a whole run of decimal digits up to max passes; a sign, a space, a trailing character,
// empty text or overflow gives nullopt.
std::optional<unsigned> Number(std::string_view text, unsigned max) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value > max)
    return std::nullopt;
  return value;
}

// Empty pieces are kept: "1,,2" gives three parts, and empty text gives one empty part.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::optional<asio::ip::tcp::endpoint> ParsePortArgument(std::string_view argument) {
  std::vector<std::string_view> parts = Split(argument, ',');
  if (parts.size() != 6) return std::nullopt;
  unsigned v[6];
  for (int i = 0; i < 6; ++i) {
    auto n = Number(parts[static_cast<size_t>(i)], 255);
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  asio::ip::address_v4::bytes_type bytes{static_cast<unsigned char>(v[0]), static_cast<unsigned char>(v[1]),
                                         static_cast<unsigned char>(v[2]), static_cast<unsigned char>(v[3])};
  // The port is the high byte times 256 plus the low byte, so "10,0,0,5,4,1" gives port 1025; it
  // is at most 65535, so the cast keeps every value.
  return asio::ip::tcp::endpoint(asio::ip::address_v4(bytes),
                                 static_cast<unsigned short>(v[4] * 256 + v[5]));
}

std::optional<asio::ip::tcp::endpoint> ParseEprtArgument(std::string_view argument,
                                                         bool* unknown_family) {
  if (argument.size() < 2 || argument[0] < 33 || argument[0] > 126) return std::nullopt;
  const char delimiter = argument[0];
  if (argument.back() != delimiter) return std::nullopt;
  std::vector<std::string_view> parts = Split(argument.substr(1, argument.size() - 2), delimiter);
  if (parts.size() != 3) return std::nullopt;
  auto family = Number(parts[0], 65535);
  auto port = Number(parts[2], 65535);
  if (!family || !port) return std::nullopt;
  // unknown_family is only ever set to true and never cleared, so the caller starts it at false.
  if (*family != 1 && *family != 2) {
    if (unknown_family) *unknown_family = true;
    return std::nullopt;
  }
  asio::error_code ec;
  asio::ip::address address = asio::ip::make_address(std::string(parts[1]), ec);
  // Family 1 needs an IPv4 address, and family 2 needs one that make_address reads as IPv6.
  if (ec || (*family == 1) != address.is_v4()) return std::nullopt;
  return asio::ip::tcp::endpoint(address, static_cast<unsigned short>(*port));
}

std::optional<unsigned> EpsvFamily(std::string_view argument) {
  if (argument.empty()) return 0u;
  return Number(argument, 65535);
}

unsigned FamilyNumber(const asio::ip::address& address) { return Unmapped(address).is_v4() ? 1 : 2; }

std::string PassiveReply(const asio::ip::address_v4& address, unsigned short port) {
  auto b = address.to_bytes();
  // Port 50000 is sent as 195,80, since 50000 / 256 = 195 with remainder 80.
  return "227 Entering Passive Mode (" + std::to_string(b[0]) + "," + std::to_string(b[1]) + "," +
         std::to_string(b[2]) + "," + std::to_string(b[3]) + "," + std::to_string(port / 256) + "," +
         std::to_string(port % 256) + ").";
}

std::string ExtendedPassiveReply(unsigned short port) {
  return "229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)";
}

asio::ip::address Unmapped(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  return address;
}

bool SameHost(const asio::ip::address& a, const asio::ip::address& b) {
  return ClientAddress(a) == ClientAddress(b);
}

bool ActiveTargetAllowed(const asio::ip::tcp::endpoint& target, const asio::ip::address& peer) {
  return target.port() >= 1024 && SameHost(target.address(), peer);
}

}  // namespace qh::ftp
