/*
 * Serves WebDAV below /dav/ using virtual folders. Serves decides whether a request belongs here.
 * Admit runs before the body is read: it refuses cross-site writes, resolves the target and
 * rights, and sets the body limit. Answer resolves again through Open and passes to Dispatch,
 * which routes each method and requires the write right for changing ones. The lock table, the
 * dead properties and uploads_ are shared by all calls, and uploads_ is cleared per request once
 * it is answered. CheckConditions joins the If header to the lock table and to entity tags before
 * a change.
 */
#include "server/dav/dav_service.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "common/files/app_path.h"
#include "common/html/html_escape.h"
#include "common/records/records.h"
#include "server/access/request_origin.h"
#include "server/dav/dav_bodies.h"
#include "server/dav/dav_files.h"
#include "server/dav/dav_if.h"
#include "server/dav/dav_propfind.h"
#include "server/dav/dav_reply.h"
#include "server/dav/dav_xml.h"
#include "server/http/file_answer.h"
#include "server/server.h"

namespace qh {

namespace {

constexpr std::string_view kAllowed =
    "OPTIONS, GET, HEAD, PUT, DELETE, PROPFIND, PROPPATCH, MKCOL, COPY, MOVE, LOCK, UNLOCK";

// What a page of another site may make a visitor's browser send: reading only.
bool OnlyReads(const std::string& method) {
  // PROPFIND counts as reading here, so cross-site pages may send it.
  return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "PROPFIND";
}

std::string Multistatus(const std::string& responses) {
  return std::string(kXmlDeclaration) + "<D:multistatus xmlns:D=\"DAV:\">\n" + responses + "</D:multistatus>\n";
}

// The names of a collection as a page, for a browser that opens one.
std::string ListingPage(const DavTarget& target, const std::vector<FolderEntry>& entries) {
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" +
                     HtmlEscape(target.IsTop() ? "dav" : target.Key()) + "</title></head><body><ul>";
  for (const FolderEntry& entry : entries) {
    const bool folder = S_ISDIR(entry.status.st_mode);
    // Folders get a trailing slash in both the link and the text.
    page += "<li><a href=\"" + HtmlEscape(target.Child(entry.name).Href(folder)) + "\">" + HtmlEscape(entry.name) +
            (folder ? "/" : "") + "</a></li>";
  }
  return page + "</ul></body></html>\n";
}

}  // namespace

DavService::DavService(Server& server)
    : server_(server), properties_(ProgramFolder() + "var/davprops.txt") {}

DavService::~DavService() = default;

bool DavService::Serves(const Request& request) const {
  // Yields the address whenever a virtual folder or plugin is named "dav", or the site root has a
  // real "dav" entry.
  if (!IsDavAddress(request.path)) return false;
  const SettingsSnapshot settings = server_.settings();
  if (settings->tables->folders.Find("dav") || server_.plugins().Find("dav")) return false;
  const auto in_root = ConfinedPath(settings->site_root).Child("dav");
  return !(in_root && StatConfined(*in_root));
}

std::optional<Reply> DavService::Open(const Request& request, Call& call) {
  call.settings = server_.settings();
  switch (ReadDavTarget(call.settings->tables->folders, request.path, call.target)) {
    case TargetProblem::kBadName: return DavReply(request.version, 400);
    case TargetProblem::kNoFolder: return Reply::Refuse(Reply::Refusal::kNotFound, request.path);
    case TargetProblem::kNone: break;
  }
  // OPTIONS says what the server offers, the same for every address.
  if (request.method == "OPTIONS") return std::nullopt;
  call.rights = RightsFor(server_, request, call.target);
  if (call.rights.refusal) return std::move(*call.rights.refusal);
  return std::nullopt;
}

Admission DavService::Admit(const Request& request) {
  Admission admission;
  // Refused before the target is even resolved.
  if (!OnlyReads(request.method) && ComesFromAnotherSite(request)) {
    admission.refusal = Reply::Refuse(Reply::Refusal::kForbidden, request.path);
    return admission;
  }
  Call call{request, {}, {}, {}};
  if (auto refusal = Open(request, call)) {
    admission.refusal = std::move(*refusal);
    return admission;
  }
  // PUT gets its own admission; every other method's body is limited to kXmlBodyLimit.
  if (request.method == "PUT") return AdmitPut(call);
  admission.body_limit = kXmlBodyLimit;
  return admission;
}

Reply DavService::Answer(const Request& request, RequestContext& context) {
  Call call{request, {}, {}, {}};
  // Stays the answer if a handler throws; the error is written to stderr.
  Reply reply = Reply::Refuse(Reply::Refusal::kServerError);
  try {
    if (auto refusal = Open(request, call))
      reply = std::move(*refusal);
    else
      reply = Dispatch(call);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qhservice: %s %s: %s\n", request.method.c_str(), request.path.c_str(), e.what());
  }
  // Keyed by the request's address and erased whether or not the call succeeded.
  uploads_.erase(&request);
  context.Log(std::to_string(reply.Status()));
  return reply;
}

Reply DavService::Dispatch(Call& call) {
  const std::string& method = call.http.method;
  if (method == "OPTIONS") return Options(call);
  if (method == "GET" || method == "HEAD") return Get(call);
  if (method == "PROPFIND") return Propfind(call);
  // COPY is routed here, before the write-right check that the methods in writes must pass.
  if (method == "COPY") return CopyOrMove(call, false);
  const bool writes = method == "PROPPATCH" || method == "MKCOL" || method == "DELETE" || method == "PUT" ||
                      method == "MOVE" || method == "LOCK" || method == "UNLOCK";
  if (!writes) return DavReply(call.http.version, 405, "Allow: " + std::string(kAllowed) + "\r\n");
  // An anonymous caller is asked to sign in; a signed-in one is refused with 403.
  if (!call.rights.write) return NoWriteRight(call);
  if (method == "PROPPATCH") return Proppatch(call);
  if (method == "MKCOL") return Mkcol(call);
  if (method == "DELETE") return Delete(call);
  if (method == "PUT") return Put(call);
  if (method == "MOVE") return CopyOrMove(call, true);
  if (method == "LOCK") return Lock(call);
  return Unlock(call);
}

// A bare status with no body.
Reply DavService::Refuse(const Call& call, int status) const { return DavReply(call.http.version, status); }

Reply DavService::NoWriteRight(const Call& call) const {
  if (!call.rights.signed_in) return Reply::Refuse(Reply::Refusal::kNotAuthorised, call.http.path);
  return Refuse(call, 403);
}

Reply DavService::Options(Call& call) {
  // Class 2 tells clients that LOCK and UNLOCK are offered.
  return DavReply(call.http.version, 200,
                  "DAV: 1, 2\r\nMS-Author-Via: DAV\r\nAllow: " + std::string(kAllowed) + "\r\n");
}

Reply DavService::Get(Call& call) {
  std::vector<FolderEntry> entries;
  if (call.target.IsTop()) {
    // Only virtual folders the requester is allowed to use are listed.
    for (const std::string& record : call.settings->tables->folders.records()) {
      const std::string name = GetField(record, "virtual");
      const VirtualFolder* folder = call.settings->tables->folders.Find(name);
      if (folder && folder->rule.AllowsRequester(server_.users(), call.http.user_name, call.http.password))
        entries.push_back({name, {}});
    }
    // Marked as folders so ListingPage links them with a trailing slash.
    for (FolderEntry& entry : entries) entry.status.st_mode = S_IFDIR;
    return DavReply(call.http.version, 200, {}, ListingPage(call.target, entries), "text/html; charset=utf-8");
  }
  const ConfinedPath path = call.target.Path();
  // The file is opened first and the stat is taken from its descriptor, so the tag describes the
  // file being sent.
  FileHandle file = path.Open(O_RDONLY);
  struct stat st {};
  if (!file || ::fstat(file.get(), &st) != 0) return Reply::Refuse(Reply::Refusal::kNotFound, call.http.path);
  if (S_ISDIR(st.st_mode))
    return DavReply(call.http.version, 200, {}, ListingPage(call.target, ListConfined(path)),
                    "text/html; charset=utf-8");
  auto reply = FileReplyFor(std::move(file), path.Full(), false);
  if (!reply) return Reply::Refuse(Reply::Refusal::kNotFound, call.http.path);
  // Whatever a folder holds may have come from a visitor: never run in a browser.
  reply->inert = true;
  reply->etag = ETagOf(st);
  return std::move(*reply);
}

Reply DavService::Propfind(Call& call) {
  const std::string& depth = call.http.depth;
  // A missing Depth counts as infinity and is refused, so walks stay bounded.
  if (depth.empty() || SameText(depth, "infinity"))
    return DavError(call.http.version, 403, "<D:propfind-finite-depth/>");
  if (depth != "0" && depth != "1") return Refuse(call, 400);
  const auto asked = ReadPropfind(call.http.body);
  if (!asked) return Refuse(call, 400);
  std::vector<DavResource> resources;
  // The top is shown with an all-zero stat. At depth 1 it lists each virtual folder that resolves,
  // that the requester may use, and whose path exists.
  if (call.target.IsTop()) {
    resources.push_back({call.target, true, {}});
    if (depth == "1")
      for (const std::string& record : call.settings->tables->folders.records()) {
        DavTarget folder;
        const std::string name = GetField(record, "virtual");
        if (ReadDavTarget(call.settings->tables->folders, "/dav/" + EncodeName(name), folder) != TargetProblem::kNone)
          continue;
        if (!folder.folder->rule.AllowsRequester(server_.users(), call.http.user_name, call.http.password)) continue;
        if (const auto st = StatConfined(folder.Path())) resources.push_back({folder, true, *st});
      }
  } else {
    const auto st = StatConfined(call.target.Path());
    if (!st) return Reply::Refuse(Reply::Refusal::kNotFound, call.http.path);
    resources.push_back({call.target, S_ISDIR(st->st_mode), *st});
    // Children are listed only when the target is a collection.
    if (depth == "1" && resources.front().collection)
      for (FolderEntry& entry : ListConfined(call.target.Path()))
        resources.push_back({call.target.Child(entry.name), S_ISDIR(entry.status.st_mode), entry.status});
  }
  std::string responses;
  for (const DavResource& resource : resources) {
    // The top has no key, so it shows neither dead properties nor locks.
    const std::string key = resource.target.IsTop() ? std::string() : resource.target.Key();
    responses += PropfindResponse(resource, *asked, key.empty() ? DeadProperties::Values() : properties_.Of(key),
                                  key.empty() ? std::vector<DavLock>() : locks_.Covering(key));
  }
  return DavReply(call.http.version, 207, {}, Multistatus(responses));
}

std::optional<DavTarget> DavService::TargetOfAddress(const Call& call, const std::string& address) const {
  const std::string path = AddressPath(address);
  DavTarget target;
  if (!IsDavAddress(path) || ReadDavTarget(call.settings->tables->folders, path, target) != TargetProblem::kNone)
    return std::nullopt;
  return target;
}

bool DavService::HoldsToken(const Call& call, const std::string& resource, const std::string& token) {
  // An empty resource means the request's own target. GuardingName also counts locks below it and
  // depth-zero locks on its parent folder.
  const auto target = resource.empty() ? std::optional<DavTarget>(call.target) : TargetOfAddress(call, resource);
  if (!target || target->IsTop()) return false;
  const auto locks = locks_.GuardingName(target->Key());
  return std::any_of(locks.begin(), locks.end(), [&](const DavLock& lock) { return lock.token == token; });
}

std::string DavService::ETagFor(const Call& call, const std::string& resource) {
  const auto target = resource.empty() ? std::optional<DavTarget>(call.target) : TargetOfAddress(call, resource);
  // Empty for the top, an address that does not resolve, or a missing file; IfFacts reads empty as
  // a resource that does not exist.
  if (!target || target->IsTop()) return {};
  const auto st = StatConfined(target->Path());
  return st ? ETagOf(*st) : std::string();
}

// Returns no reply when the change may go on. A header that does not parse gives 400, and a header
// in which no list holds gives 412. Then every guarding lock's token must be among the submitted
// tokens, and the first missing one gives 423 naming its lockroot. With no If header nothing is
// submitted, so any guarding lock refuses.
std::optional<Reply> DavService::CheckConditions(const Call& call, const std::vector<DavLock>& guarding) {
  std::vector<std::string> submitted;
  if (!call.http.if_conditions.empty()) {
    const auto lists = ParseIfHeader(call.http.if_conditions);
    if (!lists) return Refuse(call, 400);
    const IfFacts facts{
        [&](const std::string& resource, const std::string& token) { return HoldsToken(call, resource, token); },
        [&](const std::string& resource) { return ETagFor(call, resource); }};
    if (!IfHolds(*lists, facts)) return Refuse(call, 412);
    submitted = SubmittedTokens(*lists);
  }
  for (const DavLock& lock : guarding)
    if (std::find(submitted.begin(), submitted.end(), lock.token) == submitted.end())
      return DavError(call.http.version, 423,
                      "<D:lock-token-submitted><D:href>" + XmlEscape(lock.href) + "</D:href></D:lock-token-submitted>");
  return std::nullopt;
}

}  // namespace qh
