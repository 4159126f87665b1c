// The menu symbols of templates: the manager link and the plug-in menu.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "server/templates/symbols.h"

namespace qh {

// One menu record ("menu1", "menu2", ...) of a plug-in's settings file, with the
// name of the plug-in folder it came from.
struct PluginMenuEntry {
  std::string folder;
  std::string record;  // link, name, target and an access rule
};

// Supplies the plug-in menu entries, folder by folder in listing order, each
// folder's records in number order. The plug-in host installs one when it loads
// plug-ins; until then (and after nullptr) the plug-in menu is empty.
using PluginMenuSource = std::function<std::vector<PluginMenuEntry>()>;
void SetPluginMenuSource(PluginMenuSource source);

// Reads the menu entries of every plug-in folder under plugins_folder from its
// settings.plugin.txt: records menu1, menu2, ... up to the first missing number.
// A suitable source for the plug-in host to install.
std::vector<PluginMenuEntry> ReadPluginMenus(const std::string& plugins_folder);

// Appends the value of an upper-cased "MNU." symbol; unknown names write nothing.
void WriteMenuSymbol(std::string_view symbol, SymbolContext& context, std::string& out);

}  // namespace qh
