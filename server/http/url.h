// Decoding of request paths and query parameters.
#pragma once

#include <string>
#include <string_view>

namespace qh {

// The value of a hex digit: '0'-'9' count 0-9; any other character counts its
// low four bits plus 9, so 'A' and 'a' are 10.
int HexDigitValue(char c);

// Every '%' followed by at least two more characters becomes the byte of those
// two hex digits; a '%' among the last two characters stays; '+' is kept.
std::string UrlDecodePath(std::string_view path);

// Walks the query pair by pair ('&'); a pair matches when its first characters
// equal name without ASCII case. The value after the pair's first '=' is decoded
// ('+' is a space, '%' and two characters a byte). False when no pair matches.
bool QueryValue(std::string_view query, std::string_view name, std::string& value);
// The value, or empty text when no pair matches.
std::string QueryValue(std::string_view query, std::string_view name);

// Decodes a form value: '+' is a space, '%' and two characters a byte.
std::string UrlDecodeForm(std::string_view text);

// Encodes every byte outside the unreserved set as %XX, for text that forms an address.
std::string UrlEncode(std::string_view text);
// The same for one query value: '/' is encoded too, so the value can hold
// nothing ('&', '#', '=', '/') that changes the address around it.
std::string EncodeQueryValue(std::string_view value);
// Every byte for which plain is false as %XX (upper-case hex).
std::string PercentEncode(std::string_view text, bool (*plain)(unsigned char));

}  // namespace qh
