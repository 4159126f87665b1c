// Escaping of text that comes from visitors before it enters a page.
#pragma once

#include <string>
#include <string_view>

namespace qh {

// & < > " and ' become entities, and bytes that are not well-formed UTF-8
// become U+FFFD (pages are UTF-8); any other text is returned unchanged.
std::string HtmlEscape(std::string_view text);

// Text for a single-quoted script string inside a double-quoted attribute, as in
// href="javascript:f('text')". The quotes, the backslash, & < > and control bytes
// become \xNN (the backslash \\), and so does '%': a javascript: address is
// percent-decoded before it runs, so a %27 in the text would turn back into a
// quote that ends the string. Any other text is returned unchanged.
std::string EscapeScriptString(std::string_view text);

}  // namespace qh
