// Escaping of text that comes from visitors before it enters a page.
#pragma once

#include <string>
#include <string_view>

namespace qh {

// & < > " and ' become entities; any other text is returned unchanged.
std::string HtmlEscape(std::string_view text);

}  // namespace qh
