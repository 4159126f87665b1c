#include "server/access/access_check.h"

#include "common/access/access_rules.h"
#include "common/files/app_path.h"
#include "server/access/desktop_key.h"
#include "common/records/record_file.h"
#include "common/records/records.h"
#include "server/folders/confined_path.h"
#include "server/pages/user_pages.h"
#include "server/http/url.h"
#include "server/server.h"
#include "server/templates/render.h"
#include "server/users/user_times.h"

namespace qh {

namespace {

bool PathStartsWith(const std::string& path, std::string_view prefix) {
  return path.compare(0, prefix.size(), prefix) == 0;
}

// Records the time of a signed-in request; the table is saved only when the
// record changed, which leaves the file byte-identical to saving every time.
// (An old clear-text password was replaced by its hash when the Authenticator
// checked it.)
void StampSignIn(Server& server, const RequestContext& request, std::string& user_record) {
  if (QueryValue(request.params, "ustatus") == "lurk") return;
  std::time_t now = CurrentTime();
  std::string updated = user_record;
  SetField(updated, "lastlogin", DisplayTime(now));
  SetField(updated, "clastlogin", CompareTime(now));
  if (updated == user_record) return;
  // A stamp that cannot be saved is tried again on the next request.
  if (server.user_store().Put(request.http.user_name, updated) == StoreResult::kSaved) user_record = updated;
}

// The first request after a log-out gives the right password of a user marked
// "bounce": the mark is forgotten and credentials are asked for again.
bool ForgetLogOut(Server& server, const RequestContext& request, std::string& user_record) {
  if (user_record.empty() || GetField(user_record, "bounce").empty() ||
      !PasswordMatches(user_record, request.http.password))
    return false;
  SetField(user_record, "bounce", "");
  server.user_store().Put(request.http.user_name, user_record);
  return true;
}

// The log-in refusal: 401 with the rendered navigation bar of the site root.
RouteOutcome RefuseWithLoginPage(Server& server, RequestContext& request) {
  request.ChooseDocument(ResolveCase(ConfinedFile(request.settings->server.root_dir, "navbartopu.htt")));
  request.stream.clear();
  RenderTemplate(server, request, request.stream);
  return RouteOutcome::kLoginPage;
}

AccessDecision Refused(AccessDecision decision, RouteOutcome refusal) {
  decision.allowed = false;
  decision.refusal = refusal;
  return decision;
}

}  // namespace

AccessDecision CheckRequestAccess(Server& server, RequestContext& request) {
  AccessDecision decision;
  const ServerValues& values = request.settings->server;
  if (!CheckAddress(values.addresses_allowed, values.address_list, request.http.peer_address))
    return Refused(decision, RouteOutcome::kForbidden);
  const Resolution& resolution = request.folder();
  if (resolution.refused) return Refused(decision, RouteOutcome::kNotFound);
  decision.folder_kind = resolution.folder_kind;
  decision.folder_record = resolution.rule;
  std::string user = request.http.user_name.empty()
                         ? std::string()
                         : FindRecord(server.users(), "user", request.http.user_name);
  const AccessRule& rule = resolution.access;
  bool allowed = true;
  // The desktop key stands for the site's administrator at this machine's
  // desktop; anybody else is judged by the folder's rule alone.
  if (rule.guards && !IsDesktopKey(request.http)) {
    const bool signed_in = IsSignedIn(user, request.http.password);
    allowed = rule.Allows(user, request.http.user_name, signed_in);
    if (signed_in) {
      StampSignIn(server, request, user);
      // The pages of this request speak the user's own language.
      LanguageTables& languages = server.languages();
      request.language = languages.Get(GetField(user, "language", languages.site_language()));
    } else if (ForgetLogOut(server, request, user)) {
      allowed = false;
    }
  }
  decision.user_record = user;
  if (allowed) return decision;
  if (AwaitsEnabling(user, request.http.password) && !PathStartsWith(request.path(), "/usr/logout")) {
    // The password was right: the account is told why it cannot come in.
    AnswerAccountNotEnabled(server, request);
    return Refused(std::move(decision), RouteOutcome::kReplySet);
  }
  if (PathStartsWith(request.path(), "/usr/login"))
    return Refused(std::move(decision), RefuseWithLoginPage(server, request));
  if (PathStartsWith(request.path(), "/usr/logout")) return decision;
  return Refused(std::move(decision), RouteOutcome::kNotAuthorised);
}

}  // namespace qh
