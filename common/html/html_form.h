// Form widgets filled from record fields.
//
// Each widget starts with a prefix (in practice the style's opening font tag)
// and closes it with </FONT>. Field values can come from visitors (user fields
// set through the preferences post, posted messages), so values, option values
// and labels are HTML-escaped; the browser decodes them, so what it posts back
// is the value as stored. The prefix, field name and picture folder are the
// owner's and are inserted as given.
#pragma once

#include <string>
#include <string_view>

namespace qh {

// A one-line text input; a hidden one also shows its value as text.
std::string TextInputField(std::string_view prefix, std::string_view value, std::string_view name,
                           bool hidden, int size);

// A text area of the given rows and columns holding the value.
std::string TextAreaField(std::string_view prefix, std::string_view value, std::string_view name,
                          int rows, int columns);

// A drop-down list over an option list (see option_list.h) whose items are
// value/label; the item whose value equals current (ASCII case ignored) is marked.
std::string SelectField(std::string_view prefix, std::string_view current, std::string_view name,
                        std::string_view option_list);

// A drop-down list of pictures with a preview image that follows the choice.
// Items are value"label; folder is the pictures' address and ends with / or \.
// id keeps several such fields of one page apart. An empty current value takes
// the first item's value.
std::string PictureSelectField(std::string_view prefix, std::string_view current,
                               std::string_view name, std::string_view id,
                               std::string_view folder, std::string_view option_list);

}  // namespace qh
