// The form post of "/cmd/defaultform": cancel, delete, or write the posted
// fields into the table or settings record, save, and show the next page.
#include <optional>

#include "common/access/access_rules.h"
#include "common/support/language.h"
#include "common/access/password.h"
#include "common/records/records.h"
#include "server/forms/forms_editor.h"
#include "server/pages/answer_as_get.h"
#include "server/forms/databases.h"
#include "server/forms/fields.h"
#include "server/http/answers.h"
#include "server/http/url.h"
#include "server/server.h"

namespace qh {

namespace {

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
// may post them, whatever let the request this far.
bool PostedByAdministrator(const TServer& server, const RequestContext& request) {
  return CheckUserAccess(request.http.user_name, request.http.password, "{groups=admin}{users=}{default=deny}",
                         server.users);
}

// The administrator's own language, or the configured one, whatever folder rule
// let the post in: a language form's record numbers point into the table the
// form was built from, which was the administrator's.
void UseLanguageOfTheForm(TServer& server, RequestContext& request) {
  LanguageTables& languages = server.languages();
  const std::string user = FindRecord(server.users, "user", request.http.user_name);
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

// False when the table could not be saved; the table is then as it was.
bool ApplyToTable(TServer& server, const Language& language, const RecordTable& stored,
                  const std::string& database, const std::string& body) {
  RecordTable table = stored;
  const std::string record_id = QueryValue(body, "record");
  const bool remove = AsciiLower(QueryValue(body, "SPECIALACTION")) == "delete";
  const std::vector<PostedField> posted = PostedFields(body);
  for (size_t i = table.size(); i-- > 0;) {
    if (!SameText(database + std::to_string(i), record_id)) continue;
    if (remove)
      table.erase(table.begin() + static_cast<long>(i));
    else
      ApplyFields(table[i], database, posted);
  }
  return StoreFormTable(server, language, database, std::move(table));
}

// A field name that holds record syntax would write fields or records of its own.
bool HasRecordSyntax(std::string_view text) {
  return text.find_first_of(std::string_view("{}\r\n\0", 5)) != std::string_view::npos;
}

// Writes the posted fields into a settings record; returns the error text, in
// the form of a query ("field=message&"), empty when the record was saved.
// Nothing when the settings file could not be written (the settings are then
// as they were).
std::optional<std::string> ApplyToSettings(TServer& server, const RequestContext& request,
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

void PostDefaultForm(TServer& server, RequestContext& request) {
  if (!PostedByAdministrator(server, request)) {
    request.Log("401");
    request.Answer(Reply::Refuse(Reply::Refusal::kNotAuthorised, request.Path));
    return;
  }
  UseLanguageOfTheForm(server, request);
  const std::string body = request.http.body;
  if (!QueryValue(body, "cancel").empty()) {
    request.Path = QueryValue(body, "direct");
    AnswerAsGet(server, request);
    return;
  }
  int secrets = 0;
  for (const PostedField& field : PostedFields(body)) {
    // Each password is hashed, at tens of milliseconds: one per post is all a form has.
    if (IsSecretField(QueryValue(body, "database"), FieldPart(field.name))) ++secrets;
    if (HasRecordSyntax(field.name) || secrets > 1) {
      request.Log("400");
      request.Answer(Reply::Refuse(Reply::Refusal::kBadRequest));
      return;
    }
  }
  const std::string database = QueryValue(body, "database");
  std::string errors;
  bool saved = true;
  if (const RecordTable* table = FormTable(server, request.language, database)) {
    saved = ApplyToTable(server, request.language, *table, database, body);
  } else if (std::optional<std::string> refused = ApplyToSettings(server, request, database, body)) {
    errors = std::move(*refused);
  } else {
    saved = false;
  }
  if (!saved) {
    request.Log("500");
    request.Answer(Reply::Refuse(Reply::Refusal::kServerError));
    return;
  }
  request.Path = QueryValue(body, errors.empty() ? "direct" : "redirect");
  request.Params = errors;
  AnswerAsGet(server, request);
}

}  // namespace qh
