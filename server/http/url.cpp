/*
 * Percent-decoding and percent-encoding for request paths and query strings. UrlDecodePath and
 * QueryValue split and decode incoming text. PercentEncode builds %XX text from a caller-chosen
 * test for plain bytes, and UrlEncode and EncodeQueryValue each pass it one such set.
 */
#include "server/http/url.h"

#include "common/html/form_value.h"
#include "common/records/records.h"

namespace qh {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Letters come out by their low four bits, so no character is rejected: 'a' (0x61) gives 1 + 9 =
  // 10 and 'F' (0x46) gives 6 + 9 = 15.
  return (static_cast<unsigned char>(c) & 0x0F) + 9;
}

namespace {

char HexByte(char high, char low) {
  // For example, '4' and '1' give (4 << 4) + 1 = 65, the byte 'A'.
  return static_cast<char>(((HexDigitValue(high) << 4) + HexDigitValue(low)) & 0xFF);
}

}  // namespace

std::string UrlDecodePath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    // i + 2 < size means two characters follow the '%'; i += 2 here plus the loop's ++i then steps
    // past all three.
    if (path[i] == '%' && i + 2 < path.size()) {
      out += HexByte(path[i + 1], path[i + 2]);
      i += 2;
    } else {
      out += path[i];
    }
  }
  return out;
}

bool QueryValue(std::string_view query, std::string_view name, std::string& value) {
  value.clear();
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t end = query.find('&', pos);
    std::string_view pair = query.substr(pos, end == std::string_view::npos ? query.npos : end - pos);
    // A pair only has to begin with name, and a matching pair without '=' still returns true with
    // an empty value.
    if (StartsWithText(pair, name)) {
      size_t eq = pair.find('=');
      value = UrlDecodeForm(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
      return true;
    }
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return false;
}

std::string UrlDecodeForm(std::string_view raw) { return DecodeFormValue(raw); }

std::string QueryValue(std::string_view query, std::string_view name) {
  std::string value;
  QueryValue(query, name, value);
  return value;
}

namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

bool UnreservedOrSlash(unsigned char c) { return Unreserved(c) || c == '/'; }

}  // namespace

std::string PercentEncode(std::string_view text, bool (*plain)(unsigned char)) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (plain(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string UrlEncode(std::string_view text) { return PercentEncode(text, UnreservedOrSlash); }

std::string EncodeQueryValue(std::string_view value) { return PercentEncode(value, Unreserved); }

}  // namespace qh
