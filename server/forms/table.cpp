// The table page: every record of a table in a row, the key linking to its
// form, with links to remove a record, add a new one and finish.
#include "common/html/html_escape.h"
#include "common/support/language.h"
#include "common/records/records.h"
#include "server/forms/databases.h"
#include "server/forms/fields.h"
#include "server/forms/pages.h"
#include "server/http/url.h"
#include "server/server.h"

namespace qh {

namespace {

bool IsBlankRecord(const std::string& record) {
  return record.find_first_not_of(" \t") == std::string::npos;
}

// The columns: the field list, or, for "enum", the fields of the table's first record.
std::vector<std::string> ColumnNames(const std::string& fields, const RecordTable* table) {
  if (!SameText(fields, "enum") && !SameText(fields, "_enum")) return FieldListNames(fields);
  if (table != nullptr)
    for (const std::string& record : *table)
      if (!IsBlankRecord(record)) return RecordFieldNames(record);
  return {};
}

std::string HeadingRow(const Server& server, const RecordTable& captions, const std::string& database,
                       const std::vector<std::string>& names) {
  const std::string font = server.StyleValue("body", "font");
  std::string out = "<TR>";
  for (const std::string& name : names)
    out += "<TD>" + font + "<B>" + FieldCaption(captions, FieldRecordFor(server, database, name)) + "<B></TD>";
  return out + "</TR>";
}

// A style's font value is markup (a font tag, perhaps after a style sheet
// link): the table shows a sample written in that font rather than the markup
// as text. Only a single plain font tag is used; anything else shows nothing.
std::string FontSample(std::string_view value, std::string_view background) {
  const size_t open = AsciiLower(value).rfind("<font");
  if (open == std::string::npos) return {};
  const size_t close = value.find('>', open);
  if (close == std::string::npos) return {};
  const std::string_view tag = value.substr(open, close - open + 1);
  if (tag.find('<', 1) != std::string_view::npos) return {};
  // On the part's own background, so that light text stays readable.
  const std::string on = background.empty() ? std::string() : " style=\"background:" + HtmlEscape(background) + "\"";
  return "<span class=\"fontsample\"" + on + ">" + std::string(tag) + "Aa Bb Cc 123</font></span>";
}

// What a cell of the table shows for a stored value.
std::string CellText(const Server& server, const std::string& database, const std::string& name,
                     const std::string& record) {
  if (IsSecretField(database, name)) return {};
  if (SameText(database, "styles") && SameText(name, "font"))
    return FontSample(GetField(record, name), GetField(record, "bgcolor"));
  return HtmlEscape(ShownFieldValue(FieldRecordFor(server, database, name), record, name));
}

// A key becomes part of an address: encoded there, escaped where it is shown.
std::string KeyLink(std::string_view address, std::string_view key_value) {
  return std::string(address) + "-" + UrlEncode(key_value);
}

std::string RecordRow(const Server& server, const RecordTable& captions, const std::string& page, const std::string& database,
                      const std::vector<std::string>& names, const std::string& record) {
  const std::string font = server.StyleValue("body", "font");
  const std::string key = GetField(page, "key");
  const std::string key_value = GetField(record, key);
  std::string out = "<TR>";
  for (const std::string& name : names) {
    if (SameText(name, key)) {
      out += "<TD><A HREF=\"" + KeyLink(GetField(page, "link"), key_value) + "\">" + font +
             HtmlEscape(key_value) + "</A></TD>";
    } else {
      out += "<TD>" + font + CellText(server, database, name, record) + "</TD>";
    }
  }
  const std::string remove = GetField(page, "remove");
  if (!remove.empty())
    out += "<TD><A HREF=\"" + KeyLink(remove, key_value) +
           "\"><Image src=\"\\styles\\no.gif\" border=\"0\" width=\"24\" height=\"24\" alt=\"" +
           LangText(captions, "en_Remove") + "\"></A></TD>";
  return out + "</TR>";
}

std::string ClosingRow(const RecordTable& captions, const std::string& page) {
  std::string out = "<TR>";
  if (GetField(page, "addnew") == "yes")
    out += "<TD><A HREF=\"" + GetField(page, "link") +
           "-new\"><Image src=\"\\styles\\new.gif\" border=\"0\" alt=\"" + LangText(captions, "en_New") +
           "\"></A></TD>";
  const std::string finished = GetField(page, "finished");
  if (!finished.empty())
    out += "<TD><A HREF=\"" + finished +
           "\"><Image src=\"\\styles\\cancel.gif\" border=\"0\" alt=\"" + LangText(captions, "en_Finish") +
           "\"></A></TD>";
  return out + "</TR>";
}

}  // namespace

bool AnswerTablePage(Server& server, RequestContext& request, const std::string& page_name) {
  const std::string page = FindRecord(server.wizard_pages(), "page", page_name);
  const std::string fields = GetField(page, "fields");
  if (page.empty() || fields.empty()) return false;

  const std::string database = GetField(page, "record");
  const RecordTable* table = FormTable(server, request.language, database);
  const std::vector<std::string> names = ColumnNames(fields, table);
  const std::string title = PageTitle(request.captions(), page);

  std::string body = FormsPageStart(server, title);
  body += "<center><TABLE bgcolor=\"" + server.StyleValue("body", "bgcolor") +
          "\" cellpadding=\"5\" cellspacing=\"5\">\r\n";
  body += FormsTitleRow(server, title, 12);
  body += HeadingRow(server, request.captions(), database, names);
  if (table != nullptr)
    for (const std::string& record : *table)
      if (!IsBlankRecord(record)) body += RecordRow(server, request.captions(), page, database, names, record);
  body += ClosingRow(request.captions(), page);
  body += "</TABLE></center> </BODY></HTML>\r\n";
  request.AnswerPage(body);
  return true;
}

}  // namespace qh
