/*
 * Builds form widgets as markup strings. Each one starts with the caller's prefix and ends with
 * </FONT>; values and labels are HTML-escaped, while field names go in as given. Select lists take
 * their items from OptionItems and split each one with OptionValue and OptionLabel. The picture
 * select adds a preview image and a script, from PreviewScript, that swaps the image when the
 * choice changes.
 */
#include "common/html/html_form.h"

#include <vector>

#include "common/html/html_address.h"
#include "common/html/html_escape.h"
#include "common/records/option_list.h"
#include "common/records/records.h"

namespace qh {

namespace {

std::string Option(std::string_view value, std::string_view label, bool selected) {
  // The value sits in a double-quoted attribute, so HtmlEscape's &quot; keeps a quote inside the
  // value from ending the attribute.
  std::string out = "<option value=\"" + HtmlEscape(value) + "\" ";
  if (selected) out += " SELECTED ";
  out += ">" + HtmlEscape(label) + "</option>";
  return out;
}

std::string PreviewScript(std::string_view id) {
  return "<SCRIPT language=\"JavaScript\">function display_image" + std::string(id) +
         "(selection, previewimage,path) {previewimage.src = path+selection;    }</SCRIPT>";
}

}  // namespace

std::string TextInputField(std::string_view prefix, std::string_view value, std::string_view name,
                           bool hidden, int size) {
  const std::string shown = HtmlEscape(value);
  std::string out(prefix);
  if (hidden) {
    // The hidden input carries the value for the post, and the same escaped text follows it so the
    // visitor still sees the value.
    out += "<INPUT TYPE=HIDDEN VALUE=\"" + shown + "\" NAME=\"" + std::string(name) + "\">" + shown;
  } else {
    out += "<INPUT TYPE=TEXT SIZE=\"" + std::to_string(size) + "\" VALUE=\"" + shown +
           "\" NAME=\"" + std::string(name) + "\" autocomplete=\"off\">";
  }
  return out + "</FONT>";
}

std::string TextAreaField(std::string_view prefix, std::string_view value, std::string_view name,
                          int rows, int columns) {
  std::string out(prefix);
  out += "<textarea NAME=\"" + std::string(name) + "\" ROWS=\"" + std::to_string(rows) +
         "\" COLS=\"" + std::to_string(columns) + "\" wrap=\"virtual\" autocomplete=\"off\">";
  out += HtmlEscape(value);
  return out + "</TEXTAREA></FONT>";
}

std::string SelectField(std::string_view prefix, std::string_view current, std::string_view name,
                        std::string_view option_list) {
  // Both sides are lower-cased, so a current value of "Red" marks the option whose value is "red".
  const std::string wanted = AsciiLower(current);
  std::string out(prefix);
  out += "<SELECT name=\"" + std::string(name) + "\">";
  for (const std::string& item : OptionItems(option_list, true)) {
    const std::string value = OptionValue(item);
    out += Option(value, OptionLabel(item), AsciiLower(value) == wanted);
  }
  return out + "</SELECT></FONT>";
}

std::string PictureSelectField(std::string_view prefix, std::string_view current,
                               std::string_view name, std::string_view id,
                               std::string_view folder, std::string_view option_list) {
  // Picture items split at a double quote, so the item a.gif"Apple gives the value a.gif and the
  // label Apple.
  constexpr char kSeparator = '"';
  const std::vector<std::string> items = OptionItems(option_list, false);
  std::string chosen(current);
  // With no current value, the first picture is both previewed and marked, so the preview and the
  // list agree.
  if (chosen.empty() && !items.empty()) chosen = OptionValue(items.front(), kSeparator);

  std::string out = PreviewScript(id);
  out += std::string(prefix) + "<IMAGE NAME=\"PREVIEW" + std::string(id) + "\" SRC=\"" +
         std::string(folder) + EscapeAddress(chosen) + "\"><br><SELECT name=\"" +
         std::string(name) + "\" onChange=\"display_image" + std::string(id) +
         "(this.value,PREVIEW" + std::string(id) + ",'" + std::string(folder) + "')\">";
  for (const std::string& item : items) {
    const std::string value = OptionValue(item, kSeparator);
    // Unlike SelectField, this match is exact, ASCII case included.
    out += Option(value, OptionLabel(item, kSeparator), value == chosen);
  }
  return out + " </SELECT></FONT>";
}

}  // namespace qh
