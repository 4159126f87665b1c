#include "server/pages/user_pages.h"

#include <stdexcept>

#include "common/access/access_rules.h"
#include "common/files/app_path.h"
#include "common/access/password.h"
#include "common/html/html_page.h"
#include "common/records/records.h"
#include "server/folders/confined_path.h"
#include "server/http/url.h"
#include "server/server.h"

namespace qh {

namespace {

// The fields a user may set on his own record; "user" itself is checked apart.
constexpr std::string_view kUserFields = "user.fullname.password.icon.textcolour.language.";

std::string Trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return std::string(s);
}

// The poster's own record, while his credentials sign him in.
std::string SignedInRecord(const Server& server, const RequestContext& request) {
  const std::string& name = request.http.user_name;
  if (name.empty()) return {};
  std::string record = FindRecord(server.users(), "user", name);
  return IsSignedIn(record, request.http.password) ? record : std::string();
}

// The field part of a posted name: between its first '.' and the first '-' after it.
std::string FieldPart(const std::string& name) {
  size_t dot = name.find('.');
  if (dot == std::string::npos) return {};
  size_t dash = name.find('-', dot + 1);
  return name.substr(dot + 1, dash == std::string::npos ? std::string::npos : dash - dot - 1);
}

struct PostedField {
  std::string name, value;
};

std::vector<PostedField> PostedFields(const std::string& body) {
  std::vector<PostedField> fields;
  size_t pos = 0;
  while (pos < body.size()) {
    size_t end = body.find('&', pos);
    std::string pair = body.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    size_t eq = pair.find('=');
    std::string value = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
    fields.push_back({UrlDecodeForm(pair.substr(0, eq)), UrlDecodeForm(value)});
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return fields;
}

}  // namespace

bool AwaitsEnabling(const std::string& user_record, const std::string& password) {
  return !user_record.empty() && PasswordMatches(user_record, password) &&
         GetField(user_record, "enabled", "enabled") != "enabled" && GetField(user_record, "bounce").empty();
}

void AnswerAccountNotEnabled(const Server& server, RequestContext& request) {
  const std::string font = server.StyleValue("body", "font");
  std::string page = HtmlPageStart(request.Caption("en_AccountNotEnabledTitle"), server.StyleValue("body", "bgcolor"));
  page += "<CENTER><TABLE><TR><TD>" + font + "<B>" + request.Caption("en_AccountNotEnabledTitle") +
          "</B></FONT></TD></TR><TR><TD>" + font + request.Caption("en_AccountNotEnabled") +
          "</FONT></TD></TR><TR><TD>" + font + "<A HREF=\"/\">" + request.Caption("en_Home") +
          "</A></FONT></TD></TR></TABLE></CENTER>" + HtmlPageEnd();
  std::string answer = request.http.version + " 403 Forbidden\r\nContent-Type: " + std::string(kHtmlContentType) +
                       "\r\nContent-Length: " + std::to_string(page.size()) +
                       "\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n\r\n" + page;
  request.Log("403");
  request.Answer(Reply::Raw(std::move(answer)));
}

void ChooseLoginPage(RequestContext& request) {
  request.ChooseDocument(MappedDocument::Undated(ProgramFolder() + "usr/index.html"));
}

void ChooseNavigationBar(RequestContext& request) {
  request.ChooseDocument(MappedDocument::Undated(ProgramFolder() + "usr/NavBarTopu.htt"));
}

void LogOut(Server& server, RequestContext& request) {
  // A visitor who is not in the table has nothing to mark.
  if (!request.access.user_record.empty()) {
    std::string record = request.access.user_record;
    SetField(record, "bounce", "nexttime");
    // Unsaved, the user would stay signed in while the page said otherwise:
    // the request fails instead (a 500 answer).
    if (server.user_store().Put(request.http.user_name, record) != StoreResult::kSaved)
      throw std::runtime_error("the log-out could not be saved in the user table");
  }
  const ServerValues& values = request.settings->server;
  request.ChooseDocument(MappedDocument::Undated(ResolveCase(ConfinedFile(values.root_dir, values.default_doc_name))));
}

PreferencesResult PostPreferences(Server& server, RequestContext& request) {
  const std::string& body = request.http.body;
  const std::string& name = request.http.user_name;
  if (Trimmed(StripBraces(name)) != name) return PreferencesResult::kRefused;
  std::string record = SignedInRecord(server, request);
  if (record.empty() || QueryValue(body, "database") != "user") return PreferencesResult::kRefused;
  int passwords = 0;
  for (const PostedField& field : PostedFields(body)) {
    std::string part = FieldPart(field.name);
    // Each password is hashed, at tens of milliseconds: one per post is all the form has.
    if (part == "password" && ++passwords > 1) return PreferencesResult::kRefused;
    if (kUserFields.find(part + ".") == std::string_view::npos) return PreferencesResult::kRefused;
    if (field.name.find("user.") == std::string::npos) continue;
    // A user's name is how records and rules know him: it is not his to change
    // here. The form sends it back as it is; any other name refuses the post.
    if (part == "user") {
      if (!SameText(Trimmed(field.value), name)) return PreferencesResult::kRefused;
      continue;
    }
    std::string value = StripBraces(field.value);
    if (part == "password") {
      // An empty password field leaves the stored one as it is.
      if (value.empty()) continue;
      value = HashPassword(value);
    }
    SetField(record, part, value);
  }
  if (server.user_store().Put(name, record) == StoreResult::kSaved) return PreferencesResult::kSaved;
  return PreferencesResult::kNotSaved;
}

}  // namespace qh
