// Reading the lines of the resumable upload protocol (tus 1.0): decimal
// counts (Upload-Length, Upload-Offset) and Upload-Metadata's pairs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qh {

// A decimal count of at most 19 digits; nullopt for anything else.
std::optional<std::uint64_t> ReadCount(std::string_view text);

// The value of key in Upload-Metadata ("key base64,key base64,flag"),
// decoded; nullopt when the key is missing or its value is not base64.
// present tells whether the key was there at all (a flag has no value).
std::optional<std::string> MetadataValue(std::string_view metadata, std::string_view key, bool& present);

// "Upload-Offset: <offset>\r\n".
std::string OffsetLine(std::uint64_t offset);

}  // namespace qh
