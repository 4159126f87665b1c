// Decoding a value of a form or a query (application/x-www-form-urlencoded).
#pragma once

#include <string>
#include <string_view>

namespace qh {

// '+' becomes a space and '%' with two hex digits the byte they name; a '%'
// not followed by two hex digits ("%zz", "%4", a '%' at the end) is kept as it
// is, never read as a byte.
std::string DecodeFormValue(std::string_view raw);

}  // namespace qh
