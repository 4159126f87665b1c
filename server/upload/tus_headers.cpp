/*
 * Parses the values of tus request lines: decimal counts, and single keys of the comma-separated
 * Upload-Metadata list, whose values are base64 decoded with libsodium.
 */
#include "server/upload/tus_headers.h"

#include <sodium.h>

namespace qh {

std::optional<std::uint64_t> ReadCount(std::string_view text) {
  // Nineteen digits at most keep the value below 2^64 (9999999999999999999 fits), so the loop
  // never overflows; a sign, a space or empty text is refused.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

namespace {

std::optional<std::string> DecodeBase64(std::string_view encoded) {
  // Decoded bytes never outnumber encoded characters, so a buffer of the encoded size is enough;
  // it is cut to the decoded length afterwards.
  std::string bytes(encoded.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), encoded.data(),
                        encoded.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  bytes.resize(length);
  return bytes;
}

}  // namespace

std::optional<std::string> MetadataValue(std::string_view metadata, std::string_view key, bool& present) {
  present = false;
  while (!metadata.empty()) {
    const std::size_t comma = metadata.find(',');
    std::string_view pair = metadata.substr(0, comma);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    const std::size_t space = pair.find(' ');
    if (pair.substr(0, space) == key) {
      // present is set before decoding, so a flag with no value, or a value that fails to decode,
      // still counts as given.
      present = true;
      return DecodeBase64(space == std::string_view::npos ? std::string_view() : pair.substr(space + 1));
    }
    if (comma == std::string_view::npos) break;
    metadata.remove_prefix(comma + 1);
  }
  return std::nullopt;
}

std::string OffsetLine(std::uint64_t offset) { return "Upload-Offset: " + std::to_string(offset) + "\r\n"; }

}  // namespace qh
