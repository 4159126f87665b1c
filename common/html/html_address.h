// Text that forms an address inside generated markup.
#pragma once

#include <string>
#include <string_view>

namespace qh {

// Percent-encodes the bytes that would end an attribute, open markup, start a
// query or fragment, or break a script string: controls, DEL, " ' < > & # ? % \.
// Everything else, blanks and '/' included, is kept, so ordinary paths come out
// unchanged and the browser sends them exactly as it did before.
std::string EscapeAddress(std::string_view address);

}  // namespace qh
