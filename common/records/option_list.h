// Option lists of drop-down fields: a comma text, or "dir:<subfolder>-<filter>"
// for the entries of a folder under the program folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qh {

// Splits a comma text: items end at a comma or a blank (any byte up to ' ');
// an item that starts with '"' runs to the next lone '"', may hold commas and
// blanks, and "" inside it stands for one '"'. Two commas in a row give an
// empty item, and so does a comma at the very end.
std::vector<std::string> SplitCommaText(std::string_view text);

// The items of an option list. A "dir:" list names the folder
// ProgramFolder() + <subfolder> (the text up to the first '-') and filters it by
// the extensions after that '-' (no '-': the whole rest is the folder, no
// filter). Its entries are sorted by name without regard to ASCII case; a
// missing folder gives no items. With skip_tmp, names starting "tmp." (any case)
// are left out.
std::vector<std::string> OptionItems(std::string_view option_list, bool skip_tmp);

// The text before the first separator, or the whole item without one.
std::string OptionValue(std::string_view item, char separator = '/');
// The text after the first separator with every '_' turned into a blank, or the
// whole item unchanged without one.
std::string OptionLabel(std::string_view item, char separator = '/');

}  // namespace qh
