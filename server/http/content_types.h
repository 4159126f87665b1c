#pragma once

#include <string>
#include <string_view>

namespace qh {

// The answer content type of a file, from its extension, by the first matching
// row of the table (order matters: "data.g" is application/x-gzip).
const char* ContentTypeFor(std::string_view file_name);

// True for a type a browser only shows and never runs: pictures (no SVG),
// sound, video, fonts and plain text. Everything else (HTML, SVG, XML,
// scripts, style sheets, PDF, unknown types) can act as a document or feed one.
bool IsPassiveContentType(std::string_view content_type);

}  // namespace qh
