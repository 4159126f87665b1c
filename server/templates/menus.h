// The menu symbols of templates: the manager link and the plug-in menu.
#pragma once

#include <string>
#include <string_view>

#include "server/templates/symbols.h"

namespace qh {

// Appends the value of an upper-cased "MNU." symbol; unknown names write nothing.
void WriteMenuSymbol(std::string_view symbol, SymbolContext& context, std::string& out);

}  // namespace qh
