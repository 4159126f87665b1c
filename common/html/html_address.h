// Text that forms an address inside generated markup.
#pragma once

#include <string>
#include <string_view>

namespace qh {

// Percent-encodes the bytes that would end an attribute, open markup, start a
// query or fragment, or break a script string: controls, DEL, " ' < > & # ? % \,
// and every byte from 0x80 up. The last keep a name's bytes exact: a browser
// re-encodes a raw non-ASCII address in the page's character set, which for a
// name that is not valid UTF-8 would ask for a file that does not exist.
// Everything else, blanks and '/' included, is kept, so ASCII paths come out
// unchanged and the browser sends them exactly as it did before.
std::string EscapeAddress(std::string_view address);

// EscapeAddress for a value inside a query text, where a '+' is read back as a
// blank: a '+' is written as %2B as well, so a name such as "a+b" comes back
// as itself. In a path the result names the same file, since a path's %2B
// decodes to '+'.
std::string EscapeQueryValue(std::string_view value);

}  // namespace qh
