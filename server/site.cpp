#include "server/site.h"

#include <cstdio>
#include <exception>

#include "common/request_log.h"
#include "server/folders/document_path.h"
#include "server/folders/folder_resolution.h"
#include "server/plugins/plugin_host.h"
#include "server/server.h"

namespace qh {

namespace {

// A form post carries a record's fields: a few kilobytes. Nothing else is posted.
constexpr std::uint64_t kFormBodyLimit = 256 * 1024;

bool IsFormRoute(const std::string& path) {
  return SameText(path, "/cmd/defaultform") || StartsWithText(path, "/usr/prefs");
}

}  // namespace

WebSite::WebSite(TServer& server, Authenticator& authenticator)
    : server_(server), authenticator_(authenticator), dispatcher_(server) {}

void WebSite::Admit(const Request& request, Decided decided) {
  if (request.user_name.empty()) {
    decided(AdmitChecked(request));
    return;
  }
  // The password is checked first, so that everything after it finds the
  // result remembered and never waits for a hash.
  authenticator_.Verify(request.user_name, request.password,
                        [this, &request, decided = std::move(decided)](bool) {
                          decided(AdmitChecked(request));
                        });
}

Admission WebSite::AdmitChecked(const Request& request) {
  Admission admission;
  if (!request.IsPost()) return admission;
  RequestContext context = ContextFor(request);
  THttpGetFlag flag = hgWillSendMySelf;
  const AccessDecision access = CheckRequestAccess(server_, context, flag);
  if (!access.allowed) {
    if (flag == hg401 || flag == hg401login)
      admission.refusal = Reply::Refuse(Reply::Refusal::kNotAuthorised, context.Path);
    else if (flag == hg403)
      admission.refusal = Reply::Refuse(Reply::Refusal::kForbidden, context.Path);
    else
      admission.refusal = Reply::Refuse(Reply::Refusal::kNotFound, context.Path);
    return admission;
  }
  if (access.folder_kind == kPlugin && server_.plugins().Find(PluginSegment(context.Path))) {
    admission.body_limit = PluginBodyLimit(PluginSegment(context.Path), kFormBodyLimit);
    return admission;
  }
  if (!IsFormRoute(context.Path)) {
    admission.refusal = Reply::Refuse(Reply::Refusal::kNotFound, context.Path);
    return admission;
  }
  admission.body_limit = kFormBodyLimit;
  return admission;
}

RequestContext WebSite::ContextFor(const Request& request) const {
  RequestContext context(request);
  context.DocDir = server_.site_root();
  context.DefaultDoc = server_.default_doc();
  MapDocument(context);
  return context;
}

Reply WebSite::Answer(const Request& request) {
  RequestContext context = ContextFor(request);
  Reply reply = Route(context);
  WriteLogLine(context);
  return reply;
}

Reply WebSite::Route(RequestContext& request) {
  try {
    const std::string& method = request.http.method;
    if (method == "GET" || method == "HEAD") return dispatcher_.AnswerGet(request);
    if (method == "POST") {
      dispatcher_.PostedDocument(request);
      if (request.reply) return std::move(*request.reply);
    }
    return Reply::Refuse(Reply::Refusal::kNotFound, request.Path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qhservice: %s %s: %s\n", request.http.method.c_str(),
                 request.Path.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "qhservice: %s %s failed\n", request.http.method.c_str(),
                 request.Path.c_str());
  }
  request.Log("500");
  return Reply::Refuse(Reply::Refusal::kServerError);
}

void WebSite::WriteLogLine(const RequestContext& request) {
  if (request.log_status.empty()) return;
  try {
    const Request& http = request.http;
    WriteRequestLog({http.peer_address, http.referer, http.user_name, http.method, request.Path},
                    request.log_status);
  } catch (...) {
    // An unwritable log never costs the visitor the answer.
  }
}

}  // namespace qh
