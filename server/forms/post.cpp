// The form post of "/cmd/defaultform": cancel, delete, or write the posted
// fields into the table or settings record, save, and show the next page.
#include <optional>

#include "common/access/access_rules.h"
#include "common/support/language.h"
#include "common/access/password.h"
#include "common/records/records.h"
#include "server/access/access_rule.h"
#include "server/access/desktop_key.h"
#include "server/forms/forms_editor.h"
#include "server/forms/databases.h"
#include "server/forms/fields.h"
#include "server/forms/pages.h"
#include "common/files/app_path.h"
#include "common/html/html_escape.h"
#include "server/http/answers.h"
#include "server/http/url.h"
#include "server/server.h"

namespace qh {

namespace {

// The check box of a turned-back folder form: save although the directory is missing.
constexpr std::string_view kSaveMissingFolder = "SAVEMISSING";

struct PostedField {
  std::string name, value;
};

// The body's fields in the order they were posted.
std::vector<PostedField> PostedFields(std::string_view body) {
  std::vector<PostedField> fields;
  while (!body.empty()) {
    const size_t end = body.find('&');
    const std::string_view pair = body.substr(0, end);
    const size_t equals = pair.find('=');
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
    fields.push_back({UrlDecodeForm(pair.substr(0, equals)), UrlDecodeForm(value)});
    if (end == std::string_view::npos) break;
    body.remove_prefix(end + 1);
  }
  return fields;
}

// The field a form field name stands for: between its first '.' and the '-' after it.
std::string FieldPart(const std::string& name) {
  const size_t dot = name.find('.');
  if (dot == std::string::npos) return {};
  const size_t dash = name.find('-', dot + 1);
  return name.substr(dot + 1, dash == std::string::npos ? std::string::npos : dash - dot - 1);
}

// The names posted for a database: those that hold database + ".".
bool NamesDatabase(const PostedField& field, const std::string& database) {
  return FindText(field.name, database + ".") != std::string::npos;
}

bool HasBlank(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) <= ' ') return true;
  return false;
}

// The forms write the tables of the whole site: only a signed-in administrator
// (or the desktop programs' key) may post them, whatever let the request this far.
bool PostedByAdministrator(const Server& server, const RequestContext& request) {
  return IsDesktopKey(request.http) ||
         AccessRule::OnlyGroup("admin").AllowsRequester(server.users(), request.http.user_name,
                                                        request.http.password);
}

// The administrator's own language, or the configured one, whatever folder rule
// let the post in: a language form's record numbers point into the table the
// form was built from, which was the administrator's.
void UseLanguageOfTheForm(Server& server, RequestContext& request) {
  LanguageTables& languages = server.languages();
  const std::string user = FindRecord(server.users(), "user", request.http.user_name);
  request.language = languages.Get(GetField(user, "language", languages.site_language()));
}

// Sets the posted fields of one record. A brace would end the field early and
// let a value write fields of its own, so values stop before one. A password is
// stored as its hash; an empty one keeps what is stored.
void ApplyFields(std::string& record, const std::string& database,
                 const std::vector<PostedField>& posted) {
  for (const PostedField& field : posted) {
    if (!NamesDatabase(field, database)) continue;
    const std::string name = FieldPart(field.name);
    std::string value = StripBraces(field.value);
    if (IsSecretField(database, name)) {
      if (value.empty() || value == GetField(record, name)) continue;
      value = HashPassword(value);
    }
    SetField(record, name, value);
  }
}

// The page record whose form was posted: the one its "redirect" names, else
// the first edit page of the database.
std::string PostedPage(const Server& server, const std::string& database, const std::string& body) {
  const std::string by_url = FindRecord(server.wizard_pages(), "url", QueryValue(body, "redirect"));
  if (!by_url.empty() && SameText(GetField(by_url, "record"), database)) return by_url;
  for (const std::string& page : server.wizard_pages())
    if (SameText(GetField(page, "record"), database) && GetField(page, "type") == "edit") return page;
  return {};
}

// A folder record whose directory is not there would publish an empty folder.
bool NamesMissingDirectory(const std::string& database, const std::string& record) {
  if (!SameText(database, "folders") && !SameText(database, "ftp")) return false;
  const std::string directory = GetField(record, "directory");
  return !directory.empty() && !FolderExists(ExpandAppPath(directory));
}

// The rows a turned-back folder form ends with: the owner may insist.
std::string InsistRow(const Server& server, const RequestContext& request) {
  const std::string font = server.StyleValue("body", "font");
  return "<TR><TD>" + font + HtmlEscape(request.Caption("en_foldermissing")) +
         "</TD><TD><INPUT TYPE=CHECKBOX NAME=\"" + std::string(kSaveMissingFolder) +
         "\" VALUE=\"yes\">" + font + HtmlEscape(request.Caption("en_savemissing")) + "</TD></TR>";
}

enum class TableOutcome { kSaved, kNotSaved, kTurnedBack };

// Applies a post to the table it names: the record it names changes, goes, or
// (posted as the row after the last) joins the table from its page's "new"
// template. A folder whose directory is missing is turned back with its form
// unless the post insists. The table is as it was unless it was saved.
TableOutcome ApplyToTable(Server& server, RequestContext& request, const RecordTable& stored,
                          const std::string& database, const std::string& body) {
  RecordTable table = stored;
  const std::string record_id = QueryValue(body, "record");
  const bool remove = AsciiLower(QueryValue(body, "SPECIALACTION")) == "delete";
  const std::vector<PostedField> posted = PostedFields(body);
  const std::string page = PostedPage(server, database, body);
  long changed = -1;
  for (size_t i = table.size(); i-- > 0;) {
    if (!SameText(database + std::to_string(i), record_id)) continue;
    if (remove) {
      table.erase(table.begin() + static_cast<long>(i));
      continue;
    }
    ApplyFields(table[i], database, posted);
    changed = static_cast<long>(i);
  }
  const std::string fresh = NewRecordTemplate(page);
  if (!remove && !fresh.empty() && SameText(database + std::to_string(table.size()), record_id)) {
    table.push_back(fresh);
    ApplyFields(table.back(), database, posted);
    changed = static_cast<long>(table.size() - 1);
  }
  if (changed >= 0 && NamesMissingDirectory(database, table[changed]) &&
      QueryValue(body, kSaveMissingFolder).empty()) {
    request.params = "directory=" + UrlEncode(request.Caption("en_foldermissing")) + "&";
    AnswerUnsavedRecordForm(server, request, page, table[changed], changed, InsistRow(server, request));
    return TableOutcome::kTurnedBack;
  }
  return StoreFormTable(server, request.language, database, std::move(table)) ? TableOutcome::kSaved
                                                                                : TableOutcome::kNotSaved;
}

// A field name that holds record syntax would write fields or records of its own.
bool HasRecordSyntax(std::string_view text) {
  return text.find_first_of(std::string_view("{}\r\n\0", 5)) != std::string_view::npos;
}

// Writes the posted fields into a settings record; returns the error text, in
// the form of a query ("field=message&"), empty when the record was saved.
// Nothing when the settings file could not be written (the settings are then
// as they were).
std::optional<std::string> ApplyToSettings(Server& server, const RequestContext& request,
                                           const std::string& database, const std::string& body) {
  std::string record = server.GetConfig(database);
  std::string errors;
  for (const PostedField& field : PostedFields(body)) {
    if (!NamesDatabase(field, database)) continue;
    const std::string name = FieldPart(field.name);
    // The record is found by its const; renaming it would lose it.
    if (SameText(name, "const")) continue;
    const std::string value = StripBraces(field.value);
    if (SameText(database, "server") && SameText(name, "name") && HasBlank(value))
      errors += name + "=" + UrlEncode(request.Caption("en_errornospaces")) + "&";
    SetField(record, name, value);
  }
  if (!server.SetConfig(database, record, errors.empty())) return std::nullopt;
  return errors;
}

}  // namespace

std::optional<PageAfterPost> PostDefaultForm(Server& server, RequestContext& request) {
  if (!PostedByAdministrator(server, request)) {
    request.Log("401");
    request.Answer(Reply::Refuse(Reply::Refusal::kNotAuthorised, request.path()));
    return std::nullopt;
  }
  UseLanguageOfTheForm(server, request);
  const std::string body = request.http.body;
  if (!QueryValue(body, "cancel").empty()) return PageAfterPost{QueryValue(body, "direct"), request.params};
  int secrets = 0;
  for (const PostedField& field : PostedFields(body)) {
    // Each password is hashed, at tens of milliseconds: one per post is all a form has.
    if (IsSecretField(QueryValue(body, "database"), FieldPart(field.name))) ++secrets;
    if (HasRecordSyntax(field.name) || secrets > 1) {
      request.Log("400");
      request.Answer(Reply::Refuse(Reply::Refusal::kBadRequest));
      return std::nullopt;
    }
  }
  const std::string database = QueryValue(body, "database");
  std::string errors;
  bool saved = true;
  if (const RecordTable* table = FormTable(server, request.language, database)) {
    const TableOutcome outcome = ApplyToTable(server, request, *table, database, body);
    if (outcome == TableOutcome::kTurnedBack) return std::nullopt;
    saved = outcome == TableOutcome::kSaved;
  } else if (std::optional<std::string> refused = ApplyToSettings(server, request, database, body)) {
    errors = std::move(*refused);
  } else {
    saved = false;
  }
  if (!saved) {
    request.Log("500");
    request.Answer(Reply::Refuse(Reply::Refusal::kServerError));
    return std::nullopt;
  }
  return PageAfterPost{QueryValue(body, errors.empty() ? "direct" : "redirect"), std::move(errors)};
}

}  // namespace qh
