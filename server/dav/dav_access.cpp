/*
 * Works out what a /dav/ request may do by asking the web side. It builds a probe request for the
 * folder's web address, passes it through MapRequest and CheckRequestAccess, and turns a refusal
 * into the reply the web side would give. Once reading is allowed, writing goes to the desktop
 * key, to members of group "admin", and to signed-in users whom the folder's upload field names.
 */
#include "server/dav/dav_access.h"

#include "common/access/access_rules.h"
#include "common/records/records.h"
#include "server/access/access_check.h"
#include "server/access/desktop_key.h"
#include "server/http/url.h"
#include "server/request_mapping.h"
#include "server/server.h"

namespace qh {

namespace {

// kReplySet uses the reply that mapping or the check left in the context; if there is none, and
// for every outcome not listed, the answer is a 401 refusal.
std::optional<Reply> RefusalFor(RouteOutcome flag, RequestContext& context) {
  const std::string& path = context.http.path;
  switch (flag) {
    case RouteOutcome::kForbidden: return Reply::Refuse(Reply::Refusal::kForbidden, path);
    case RouteOutcome::kNotFound: return Reply::Refuse(Reply::Refusal::kNotFound, path);
    case RouteOutcome::kReplySet:
      if (context.reply) return std::move(*context.reply);
      break;
    default: break;
  }
  return Reply::Refuse(Reply::Refusal::kNotAuthorised, path);
}

}  // namespace

DavRights RightsFor(Server& server, const Request& request, const DavTarget& target) {
  DavRights rights;
  const std::string user = request.user_name.empty() ? std::string()
                                                     : FindRecord(server.users(), "user", request.user_name);
  // The desktop key counts as signed in even when no user record exists.
  rights.signed_in = IsSignedIn(user, request.password) || IsDesktopKey(request);
  if (target.IsTop()) {
    rights.read = true;
    return rights;
  }
  // The web side's own check, asked for the folder's address.
  Request probe = request;
  // The folder name is URL-encoded so that the web side's mapping reads it as the folder's
  // address.
  probe.path = "/" + UrlEncode(target.folder_name) + "/";
  RequestContext context(std::move(probe));
  context.settings = server.settings();
  context.language = server.languages().Site();
  MapRequest(server, context);
  const AccessDecision decision = CheckRequestAccess(server, context);
  if (!decision.allowed) {
    rights.refusal = RefusalFor(decision.refusal, context);
    return rights;
  }
  rights.read = true;
  // The desktop key makes the request an administrator whatever user name it carries.
  const bool administrator = IsDesktopKey(request) || (rights.signed_in && InGroup(user, "admin"));
  rights.write = administrator ||
                 (rights.signed_in && UploadFieldNames(target.folder->record, user, request.user_name));
  return rights;
}

}  // namespace qh
