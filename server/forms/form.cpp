// The record form: one form that edits every record of a table whose key field
// holds the key value of the address, or one settings record.
#include <algorithm>

#include "common/support/language.h"
#include "common/records/records.h"
#include "server/forms/databases.h"
#include "server/forms/fields.h"
#include "server/forms/pages.h"
#include "server/http/url.h"
#include "server/server.h"

namespace qh {

namespace {

// KeyValueOf keeps at most this many characters after the dash, so a longer key is cut before it
// is compared.
constexpr size_t kMaxKeyValue = 200;

// What one form is about, taken from its page record and the request.
struct FormContext {
  Server& server;
  const RequestContext& request;
  // The page's "record" value names both the table or settings record to edit and the prefix of
  // each posted field name.
  std::string database;
  std::string fields;
  // Set for page type "readonly": rows then show caption and value only, with no inputs.
  bool read_only;
};

// The text of Path after its first "-". The HTTP layer has decoded Path
// already; decoding it again would change a key that holds a '%'.
std::string KeyValueOf(const std::string& path) {
  const size_t dash = path.find('-');
  if (dash == std::string::npos) return {};
  // Only the first dash counts: "/users-Ann" gives "Ann", "/a-b-c" gives "b-c", and a path with no
  // dash gives an empty key.
  return path.substr(dash + 1, kMaxKeyValue);
}

std::string Hidden(std::string_view name, std::string_view value) {
  return "<INPUT TYPE=HIDDEN NAME=\"" + std::string(name) + "\" VALUE=\"" + std::string(value) + "\">";
}

std::string FormStart(const Server& server, const std::string& page, const std::string& title) {
  // Without a formaction, the post goes to "/cmd/defaultform", which PostDefaultForm handles.
  const std::string action = GetField(page, "formaction", "/cmd/defaultform");
  std::string out = FormsPageStart(server, title);
  out += "<form action=\"" + action + "\" method=\"post\"><center><TABLE bgcolor=\"" +
         server.StyleValue("body", "bgcolor") + "\">";
  out += FormsTitleRow(server, title, 6);
  // These hidden fields travel back with the post and tell it where to go next and which table and
  // key the form edits.
  out += Hidden("direct", GetField(page, "direct"));
  out += Hidden("redirect", GetField(page, "url"));
  out += Hidden("DATABASE", GetField(page, "record"));
  out += Hidden("KEY", GetField(page, "key"));
  return out;
}

std::string FormEnd(const RecordTable& captions, const std::string& page) {
  std::string out = "</TABLE></center>";
  // A page with special "nobuttons" gets no OK and Cancel images, but the form and body are still
  // closed.
  if (GetField(page, "special") != "nobuttons")
    out += "<CENTER><input type=\"image\" src=\"\\styles\\yes.gif\" value=\"submit\" name=\"submit\" alt=\"" +
           LangText(captions, "en_OK") +
           "\"><input type=\"image\" src=\"\\styles\\cancel.gif\" value=\"cancel\" name=\"cancel\" alt=\"" +
           LangText(captions, "en_Cancel") + "\"></CENTER>";
  return out + "</form></BODY></HTML>\r\n";
}

// The rows of one record (row is its index in the table; any number for settings).
std::string RecordRows(const FormContext& form, const std::string& record, long row) {
  // "_enum" lists the record's own fields in their written order, and any other value is read as a
  // "/" list.
  const std::vector<std::string> names = SameText(form.fields, "_enum")
                                             ? RecordFieldNames(record)
                                             : FieldListNames(form.fields);
  std::string out;
  for (const std::string& name : names) {
    const bool secret = IsSecretField(form.database, name);
    const std::string value = secret ? std::string() : GetField(record, name);
    if (form.read_only) {
      const std::string known =
          FindRecord(form.server.wizard_fields(), "field", form.database + "." + name);
      out += ReadOnlyRow(form.server, form.request.captions(), known, value);
      continue;
    }
    FieldView field{FieldRecordFor(form.server, form.database, name), value,
                    FormFieldName(form.database, name, row),
                    QueryValue(form.request.params, name), secret};
    out += FieldRow(form.server, form.request.captions(), field);
  }
  return out;
}

std::string TableRecords(const FormContext& form, const RecordTable& table,
                         const std::string& key, const std::string& key_value) {
  // Keys are compared after AsciiLower, so "Ann" matches "ann". Every matching record gets its own
  // rows.
  const std::string wanted = AsciiLower(key_value);
  std::string out;
  for (size_t i = 0; i < table.size(); ++i) {
    if (AsciiLower(GetField(table[i], key)) != wanted) continue;
    // The RECORD value, database plus table index such as "user3", is the id ApplyToTable compares
    // to find the record.
    out += Hidden("RECORD", form.database + std::to_string(i));
    out += RecordRows(form, table[i], static_cast<long>(i));
  }
  return out;
}

}  // namespace

std::string NewRecordTemplate(const std::string& page) {
  std::string record = GetField(page, "new");
  // A page's "new" value of "\field=x/" becomes "{field=x}".
  std::replace(record.begin(), record.end(), '/', '}');
  std::replace(record.begin(), record.end(), '\\', '{');
  return record;
}

bool AnswerRecordForm(Server& server, RequestContext& request, const std::string& address,
                      const std::string& page_name) {
  const std::string page = FindRecord(server.wizard_pages(), "page", page_name);
  const std::string fields = GetField(page, "fields");
  // A missing page has no fields either, so both cases return false without answering.
  if (page.empty() || fields.empty()) return false;

  const std::string key = GetField(page, "key");
  const std::string key_value = KeyValueOf(address);
  const RecordTable* table = FormTable(server, request.language, GetField(page, "record"));
  // A new record is only shown: it joins the table when its form is posted.
  const std::string fresh = NewRecordTemplate(page);
  // An address ending in "-new" shows the template as row table->size(), which ApplyToTable reads
  // as one past the last record and appends. Delete pages never show a new record.
  if (table != nullptr && key_value == "new" && !fresh.empty() &&
      GetField(page, "special") != "delete") {
    AnswerUnsavedRecordForm(server, request, page, fresh, static_cast<long>(table->size()));
    return true;
  }
  FormContext form{server, request, GetField(page, "record"), fields,
                   GetField(page, "type") == "readonly"};

  std::string body = FormStart(server, page, PageTitle(request.captions(), page));
  if (GetField(page, "special") == "delete") body += Hidden("SPECIALACTION", "DELETE");

  if (table != nullptr)
    body += TableRecords(form, *table, key, key_value);
  else
    body += RecordRows(form, server.GetConfig(form.database), 0);
  body += FormEnd(request.captions(), page);
  request.AnswerPage(body);
  return true;
}

void AnswerUnsavedRecordForm(Server& server, RequestContext& request, const std::string& page,
                             const std::string& record, long row, const std::string& extra_rows) {
  // An unsaved record is always editable and gets no key filter, whatever the page's type.
  FormContext form{server, request, GetField(page, "record"), GetField(page, "fields"), false};
  std::string body = FormStart(server, page, PageTitle(request.captions(), page));
  body += Hidden("RECORD", form.database + std::to_string(row));
  body += RecordRows(form, record, row);
  body += extra_rows;
  body += FormEnd(request.captions(), page);
  request.AnswerPage(body);
}

}  // namespace qh
