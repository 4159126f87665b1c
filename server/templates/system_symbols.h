// The "SYS." symbols of templates: dates, server names, the page counter, the
// requesting user and the counts of users, folders and rooms.
#pragma once

#include <string>
#include <string_view>

#include "server/templates/symbols.h"

namespace qh {

// Long date and time formats of the current C locale ("Tuesday, 14 November 2023",
// "21:05:09").
inline constexpr const char* kLongDateFormat = "%A, %d %B %Y";
inline constexpr const char* kLongTimeFormat = "%H:%M:%S";

// Appends the value of an upper-cased "SYS." symbol; unknown names write nothing.
void WriteSystemSymbol(std::string_view symbol, SymbolContext& context, std::string& out);

}  // namespace qh
