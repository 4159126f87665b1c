#include "common/access/access_rules.h"

#include "common/access/password.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>

namespace qh {

bool ContainsText(std::string_view text, std::string_view part) {
  return !part.empty() && text.find(part) != std::string_view::npos;
}

bool ContainsAnyItem(std::string_view text, std::string_view list) {
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    if (ContainsText(text, item)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

bool RuleDefaultAllows(std::string_view object_record) {
  return GetField(object_record, "default", "deny") != "deny";
}

bool PasswordMatches(std::string_view user_record, std::string_view password) {
  return KnownPasswordResult(GetField(user_record, "password"), password).value_or(false);
}

bool IsSignedIn(std::string_view user_record, std::string_view password) {
  return !user_record.empty() && PasswordMatches(user_record, password) &&
         GetField(user_record, "enabled", "enabled") == "enabled" &&
         GetField(user_record, "bounce").empty();
}

bool IsRuleException(std::string_view user_record, std::string_view user_name,
                     std::string_view object_record) {
  return ContainsText(GetField(object_record, "users"), user_name) ||
         ContainsAnyItem(GetField(object_record, "groups"), GetField(user_record, "groups"));
}

bool RuleAllowsSignedIn(std::string_view signed_in_record, std::string_view user_name,
                        std::string_view object_record) {
  const bool allow = RuleDefaultAllows(object_record);
  if (signed_in_record.empty()) return allow;
  return IsRuleException(signed_in_record, user_name, object_record) ? !allow : allow;
}

bool CheckAccess(std::string_view user_record, std::string_view user_name,
                 std::string_view password, std::string_view object_record) {
  return RuleAllowsSignedIn(IsSignedIn(user_record, password) ? user_record : std::string_view(),
                            user_name, object_record);
}

bool CheckUserAccess(std::string_view user_name, std::string_view password,
                     std::string_view object_record, const RecordTable& users) {
  // FindRecord with an empty name would find a stray {user=} record and sign
  // an anonymous visitor in as it.
  std::string user_record = user_name.empty() ? std::string() : FindRecord(users, "user", user_name);
  return CheckAccess(user_record, user_name, password, object_record);
}

namespace {

bool ParseIpv6(std::string_view text, in6_addr& out) {
  return inet_pton(AF_INET6, std::string(text).c_str(), &out) == 1;
}

// True when the first bits of a and b agree.
bool SamePrefix(const in6_addr& a, const in6_addr& b, unsigned bits) {
  const unsigned bytes = bits / 8, rest = bits % 8;
  if (std::memcmp(a.s6_addr, b.s6_addr, bytes) != 0) return false;
  if (rest == 0) return true;
  const unsigned mask = 0xFFu << (8 - rest) & 0xFFu;
  return (a.s6_addr[bytes] & mask) == (b.s6_addr[bytes] & mask);
}

// One IPv6 item of a list, "2001:db8::5" or "2001:db8::/32", against a client.
bool ItemCoversIpv6(std::string_view item, const in6_addr& client) {
  unsigned bits = 128;
  const size_t slash = item.find('/');
  if (slash != std::string_view::npos) {
    const std::string_view length = item.substr(slash + 1);
    if (length.empty() || length.size() > 3 || length.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    bits = static_cast<unsigned>(std::stoul(std::string(length)));
    if (bits > 128) return false;
    item = item.substr(0, slash);
  }
  in6_addr listed{};
  return ParseIpv6(item, listed) && SamePrefix(listed, client, bits);
}

bool IsAddressItemChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
         c == '.' || c == '/';
}

// One IPv4 item against a dotted client address: the address itself, or a
// network written as the leading part of its addresses ending in '.'.
bool ItemCoversIpv4(std::string_view item, std::string_view client) {
  // The IPv6 spelling of an IPv4 address names that address.
  if (item.size() > 7 && SameText(item.substr(0, 7), "::ffff:")) item.remove_prefix(7);
  if (item.back() == '.') return client.size() > item.size() && client.starts_with(item);
  return item == client;
}

// The list's items are runs of address characters; anything else (commas,
// blanks, semicolons) stands between them. IPv6 clients are matched by value
// against the items holding a colon, since one address has several
// spellings; IPv4 clients by text against the others.
bool ListsClient(std::string_view list, std::string_view address) {
  in6_addr ipv6_client{};
  const bool ipv6 = address.find(':') != std::string_view::npos;
  if (address.empty() || (ipv6 && !ParseIpv6(address, ipv6_client))) return false;
  size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && !IsAddressItemChar(list[at])) ++at;
    size_t end = at;
    while (end < list.size() && IsAddressItemChar(list[end])) ++end;
    const std::string_view item = list.substr(at, end - at);
    at = end;
    if (item.empty()) continue;
    if (ipv6 ? item.find(':') != std::string_view::npos && ItemCoversIpv6(item, ipv6_client)
             : ItemCoversIpv4(item, address))
      return true;
  }
  return false;
}

}  // namespace

bool CheckAddress(std::string_view settings_record, std::string_view address) {
  return CheckAddress(GetField(settings_record, "ipdefault") != "deny", GetField(settings_record, "iplist"),
                      address);
}

bool CheckAddress(bool allowed_by_default, std::string_view iplist, std::string_view address) {
  return ListsClient(iplist, address) ? !allowed_by_default : allowed_by_default;
}

}  // namespace qh
