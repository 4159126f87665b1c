#pragma once

#include <string>
#include <string_view>

namespace qh {

// The answer content type of a file, from its extension, by the first matching
// row of the table (order matters: "data.g" is application/x-gzip).
const char* ContentTypeFor(std::string_view file_name);

}  // namespace qh
