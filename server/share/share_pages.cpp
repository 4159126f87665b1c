/*
 * Answers every address under "/~s/". The list addresses /~s/mine and /~s/all are handled here;
 * every other address goes to the share visit code, as a GET or as a password POST. A list request
 * must pass ShareClientAllowed and come from a signed-in user, and /~s/all also needs an
 * administrator. A POST to a list address creates or revokes a link and then shows the list page
 * again, with the new link or the error when one was made.
 */
#include "server/share/share_pages.h"

#include "common/access/access_rules.h"
#include "common/html/html_escape.h"
#include "common/records/records.h"
#include "common/support/record_clock.h"
#include "server/access/access_rule.h"
#include "server/http/url.h"
#include "server/server.h"
#include "server/share/share_html.h"
#include "server/share/share_make.h"
#include "server/share/share_store.h"
#include "server/share/share_visit.h"
#include "server/zip/folder_download.h"

namespace qh {

namespace {

constexpr std::string_view kMine = "/~s/mine";
constexpr std::string_view kAll = "/~s/all";

// The signed-in user of the request, or nobody.
struct Requester {
  std::string record;
  bool admin = false;
  // An empty record means nobody is signed in.
  explicit operator bool() const { return !record.empty(); }
};

Requester RequesterOf(Server& server, const RequestContext& request) {
  Requester requester;
  if (request.http.user_name.empty()) return requester;
  const std::string record = FindRecord(server.users(), "user", request.http.user_name);
  // The user must be signed in with the request's password; a known name alone is not enough.
  if (!IsSignedIn(record, request.http.password)) return requester;
  requester.record = record;
  // An administrator is a member of the "admin" group according to AccessRule.
  requester.admin = AccessRule::OnlyGroup("admin").Allows(record, request.http.user_name, true);
  return requester;
}

std::string FormValue(const RequestContext& request, std::string_view name) {
  const std::vector<std::string> values = QueryValues(request.http.body, name);
  // A field that is absent or sent more than once reads as empty.
  return values.size() == 1 ? values[0] : std::string();
}

std::vector<Share> SharesOf(const std::string& user, std::time_t now) {
  std::vector<Share> mine;
  for (Share& share : LoadShares(now))
    if (SameText(share.owner, user)) mine.push_back(std::move(share));
  return mine;
}

// The address a new link is reached at, as this request reached the server.
std::string LinkAddress(const RequestContext& request, const std::string& token) {
  return std::string(request.http.secure ? "https://" : "http://") + CleanOutsideText(request.http.host) +
         "/~s/" + token + "/";
}

std::string MinePage(const RequestContext& request, const Requester& requester, std::string_view address,
                     const MadeShare* made) {
  std::string page = SharePageStart("My share links");
  // Since the store keeps only a hash, this page is the only place the new link appears.
  if (made && !made->token.empty()) {
    const std::string link = LinkAddress(request, made->token);
    page += "<p class=\"qh-new\">The new link (shown this once): <a href=\"" + HtmlEscape(link) + "\">" +
            HtmlEscape(link) + "</a></p>";
  } else if (made) {
    page += "<p class=\"qh-error\">" + HtmlEscape(made->error) + "</p>";
  }
  page += ShareForm(address, requester.admin) + "<h2>Links you made</h2>" +
          ShareTable(SharesOf(request.http.user_name, CurrentTime()), kMine, false);
  // Only administrators get the link to every link.
  if (requester.admin) page += "<p><a href=\"/~s/all\">Every link</a></p>";
  return page + SharePageEnd();
}

std::string AllPage() {
  return SharePageStart("Share links") + ShareTable(LoadShares(CurrentTime()), kAll, true) + SharePageEnd();
}

// Revokes the link with this short id when the requester may: its maker or an administrator.
bool Revoke(const Requester& requester, const std::string& user, const std::string& id) {
  std::vector<Share> shares = LoadShares(CurrentTime());
  const auto before = shares.size();
  std::erase_if(shares, [&](const Share& share) {
    // A link is removed only when its id matches and the requester made it or is an administrator.
    return share.short_id == id && (requester.admin || SameText(share.owner, user));
  });
  // When nothing was removed, nothing is saved and the result is true; false only when saving
  // fails.
  return shares.size() == before || SaveShares(shares);
}

void AnswerListPost(Server& server, RequestContext& request, const Requester& requester) {
  const std::string action = FormValue(request, "action");
  const bool all = request.path() == kAll;
  // A POST to /~s/all needs an administrator, whatever its action.
  if (all && !requester.admin) {
    request.Answer(Reply::Refuse(Reply::Refusal::kForbidden, request.path()));
    return;
  }
  MadeShare made;
  const MadeShare* shown = nullptr;
  if (action == "revoke") {
    if (!Revoke(requester, request.http.user_name, FormValue(request, "id"))) {
      request.Log("500");
      request.Answer(Reply::Refuse(Reply::Refusal::kServerError));
      return;
    }
  } else if (action == "create" && !all) {
    made = MakeShare(server, request,
                     {FormValue(request, "path"), FormValue(request, "expires"), FormValue(request, "password")},
                     requester.admin);
    shown = &made;
  }
  // After a revoke, shown stays null, so no note about a new link appears.
  request.AnswerPage(all ? AllPage() : MinePage(request, requester, "", shown));
  request.Log("200");
}

}  // namespace

bool IsShareAddress(std::string_view path) { return path.starts_with("/~s/"); }

bool IsShareListAddress(std::string_view path) { return path == kMine || path == kAll; }

RouteOutcome AnswerShareGet(Server& server, RequestContext& request) {
  // Every other "/~s/" address is a visit to a share.
  if (!IsShareListAddress(request.path())) return AnswerShareVisit(server, request);
  if (!ShareClientAllowed(request)) return RouteOutcome::kForbidden;
  const Requester requester = RequesterOf(server, request);
  if (!requester) return RouteOutcome::kNotAuthorised;
  if (request.path() == kAll && !requester.admin) return RouteOutcome::kForbidden;
  // A single "path" query value prefills the form, as when a folder page links here.
  const std::vector<std::string> asked = QueryValues(request.params, "path");
  request.AnswerPage(request.path() == kAll ? AllPage()
                                          : MinePage(request, requester, asked.size() == 1 ? asked[0] : "", nullptr));
  return RouteOutcome::kReplySet;
}

void AnswerSharePost(Server& server, RequestContext& request) {
  // A POST to any other "/~s/" address is a share's password form.
  if (!IsShareListAddress(request.path())) {
    AnswerSharePassword(server, request);
    return;
  }
  if (!ShareClientAllowed(request)) {
    request.Answer(Reply::Refuse(Reply::Refusal::kForbidden, request.path()));
    return;
  }
  const Requester requester = RequesterOf(server, request);
  if (!requester) {
    request.Answer(Reply::Refuse(Reply::Refusal::kNotAuthorised, request.path()));
    return;
  }
  AnswerListPost(server, request, requester);
}

}  // namespace qh
