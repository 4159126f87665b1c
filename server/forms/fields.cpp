/*
 * Builds the HTML of the generated forms: the row for each field, the list of field names a form
 * shows, and the value a table page shows. FieldRow picks its widget from the field record's
 * input. An empty input shows the value as escaped text, while "text", "area", "options" and
 * "picture" get edit widgets. Any other input yields only the description, note and suffix. Secret
 * fields never put their stored value into the page. Option lists go through ExpandOptionList, so
 * "vdir:web" becomes the current web folder names.
 */
#include "server/forms/fields.h"

#include <charconv>

#include "common/html/html_builders.h"
#include "common/html/html_escape.h"
#include "common/records/option_list.h"
#include "common/support/language.h"
#include "common/records/records.h"
#include "server/server.h"

namespace qh {

namespace {

// A size attribute of a field record; anything that is not a sensible number
// counts as the default.
int SizeOf(std::string_view field_record, std::string_view key, int def) {
  const std::string text = GetField(field_record, key);
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts no spaces, sign or trailing text: "30" gives 30, but "30px", " 30", "0" and
  // "1001" all give def.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return def;
  return value > 0 && value <= 1000 ? value : def;
}

// An item of a comma text in double quotes; a quote inside stands doubled.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  // Each quote is doubled as it is copied, so a"b becomes "a""b".
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// A password input: the stored hash never goes out, and what is typed is not shown.
std::string PasswordInputField(std::string_view prefix, std::string_view name, int size) {
  // The prefix is the style's font tag, which the closing </FONT> here ends, and VALUE is always
  // empty.
  return std::string(prefix) + "<INPUT TYPE=PASSWORD SIZE=\"" + std::to_string(size) +
         "\" VALUE=\"\" NAME=\"" + std::string(name) + "\" autocomplete=\"off\"></FONT>";
}

std::string EditWidget(const Server& server, const FieldView& field, std::string_view input,
                       const std::string& value, const std::string& font) {
  const std::string& record = field.field_record;
  const std::string& name = field.form_name;
  if (SameText(input, "text")) {
    // Without a valid length, a text field is 10 characters wide.
    const int size = SizeOf(record, "length", 10);
    return field.secret ? PasswordInputField(font, name, size)
                        : TextInputField(font, value, name, false, size);
  }
  if (SameText(input, "area"))
    return TextAreaField(font, value, name, SizeOf(record, "height", 10), SizeOf(record, "width", 10));
  // Only "options" and "picture" get past the checks above, since FieldRow calls this only for
  // inputs IsKnownInput accepts. Any input that is not text, area or options becomes the picture
  // selector.
  const std::string options = ExpandOptionList(server, GetField(record, "options"));
  if (SameText(input, "options")) return SelectField(font, value, name, options);
  return PictureSelectField(font, value, name, GetField(record, "picname"),
                            GetField(record, "picpath"), options);
}

bool IsKnownInput(std::string_view input) {
  // An empty input counts as known and shows the value as read-only text inside the form.
  return input.empty() || SameText(input, "text") || SameText(input, "area") ||
         SameText(input, "options") || SameText(input, "picture");
}

}  // namespace

std::vector<std::string> FieldListNames(std::string_view fields) {
  std::vector<std::string> names;
  std::string rest(fields);
  while (!rest.empty()) {
    // Each pass takes the text up to the next "/" off rest, and an empty piece, as between two
    // slashes, adds nothing.
    std::string name = SplitToken(rest, "/");
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

std::vector<std::string> RecordFieldNames(std::string_view record) {
  std::vector<std::string> names;
  size_t pos = 0;
  for (;;) {
    const size_t open = record.find('{', pos);
    if (open == std::string_view::npos) break;
    const size_t equals = record.find('=', open);
    const size_t close = record.find('}', open);
    if (equals == std::string_view::npos || close == std::string_view::npos) break;
    // A brace pair without '=' before its '}' is skipped: "{a=1}{b}{c=2}" yields a and c. The scan
    // stops at the first '{' with no '=' or '}' after it.
    if (equals < close) names.emplace_back(record.substr(open + 1, equals - open - 1));
    pos = close + 1;
  }
  return names;
}

std::string FieldRecordFor(const Server& server, std::string_view database, std::string_view name) {
  const std::string field = std::string(database) + "." + std::string(name);
  std::string record = FindRecord(server.wizard_fields(), "field", field);
  if (!record.empty()) return record;
  // The built record has no options or default, so it renders as a plain text input.
  return "{field=" + field + "}{input=text}{length=30}{long=" + std::string(name) + "}";
}

std::string FormFieldName(std::string_view database, std::string_view name, long row) {
  // "user", "fullname" and row 3 give "user.fullname-3", which FieldPart in the post handler
  // splits back into "fullname".
  return std::string(database) + "." + std::string(name) + "-" + std::to_string(row);
}

bool IsSecretField(std::string_view database, std::string_view name) {
  return SameText(database, "user") && SameText(name, "password");
}

std::string FieldRow(const Server& server, const RecordTable& captions, const FieldView& field) {
  const std::string& record = field.field_record;
  const std::string input = GetField(record, "input");
  const std::string font = server.StyleValue("body", "font");
  // A secret field shows neither its stored value nor the record's default.
  std::string value = field.secret ? std::string() : field.value;
  if (value.empty() && !field.secret) value = GetField(record, "default");

  std::string row;
  if (IsKnownInput(input)) {
    row = "<TR><TD>" + font + FieldCaption(captions, record) + ":</TD><TD>";
    // The caption cell is written only for a known input, and the value cell holds either escaped
    // text or the edit widget.
    row += input.empty() ? font + HtmlEscape(value) : EditWidget(server, field, input, value, font);
  }
  const std::string description = FieldDescription(captions, record);
  if (!description.empty())
    row += "<image src=\"\\styles\\question.gif\" width =\"16\" height=\"16\" alt=\"" +
           description + "\">";
  // What a field does that its caption cannot say, shown beside it rather than
  // only in the picture's alt text (field.<table>.<field>.note).
  const std::string note = LangText(captions, "field." + GetField(record, "field") + ".note");
  if (!note.empty()) row += " <small class=\"fieldnote\">" + font + note + "</font></small>";
  // The suffix comes from the query: whoever wrote the address chose it.
  row += HtmlEscape(field.suffix);
  return row + "</TD></TR>";
}

std::string ReadOnlyRow(const Server& server, const RecordTable& captions, std::string_view field_record,
                        std::string_view value) {
  const std::string font = server.StyleValue("body", "font");
  // The value is escaped, because read-only rows show stored text as is.
  return "<TR><TD>" + font + FieldCaption(captions, field_record) + ":</TD><TD>" + font + HtmlEscape(value) +
         "</TD></TR>";
}

std::string ShownFieldValue(std::string_view field_record, std::string_view record, std::string_view name) {
  const std::string value = GetField(record, name);
  if (!SameText(GetField(field_record, "input"), "options")) return value;
  // A field left out of a record holds the form's default, as the form shows it.
  std::string key = "{";
  key.append(name).push_back('=');
  // The field counts as present only when the record literally holds "{name=". A missing field is
  // looked up by the form's default, while a present one is looked up by its stored value.
  const bool present = FindText(record, key) != std::string_view::npos;
  const std::string stored = present ? value : GetField(field_record, "default");
  for (const std::string& item : OptionItems(GetField(field_record, "options"), false))
    if (SameText(OptionValue(item), stored)) return OptionLabel(item);
  // When no option matches, the record's own value is shown unchanged.
  return value;
}

std::string ExpandOptionList(const Server& server, std::string_view options) {
  if (!SameText(options, "vdir:web")) return std::string(options);
  std::string list = Quoted("/default");
  for (const std::string& folder : server.virtual_folders()) {
    const std::string name = GetField(folder, "virtual");
    // Folders without a virtual name, or whose type is not "folder", are left out. "docs" of type
    // folder plus a CGI folder give "/default","docs", each quoted.
    if (name.empty() || !SameText(GetField(folder, "type"), "folder")) continue;
    list += ',';
    list += Quoted(name);
  }
  return list;
}

}  // namespace qh
