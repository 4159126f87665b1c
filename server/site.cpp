#include "server/site.h"

#include <cstdio>
#include <exception>

#include "server/access/request_origin.h"
#include "server/request_mapping.h"
#include "server/folders/folder_resolution.h"
#include "server/http/reply_writer.h"
#include "server/http/url.h"
#include "server/plugins/plugin_host.h"
#include "server/server.h"
#include "server/share/share_pages.h"

namespace qh {

namespace {

// A form post carries a record's fields: a few kilobytes. Nothing else is posted.
constexpr std::uint64_t kFormBodyLimit = 256 * 1024;

bool IsNotFoundPage(const Reply& reply) {
  return reply.kind == Reply::Kind::kRefusal && reply.refusal == Reply::Refusal::kNotFoundPage;
}

bool IsFormRoute(const std::string& path) {
  return SameText(path, "/cmd/defaultform") || StartsWithText(path, "/usr/prefs");
}

// Requests that change something: every post, the title edit, log-out, the
// reload request, publishing.
bool ChangesState(const RequestContext& request) {
  const std::string& path = request.path();
  return request.http.IsPost() || QueryValue(request.params, "edit") == "update" ||
         QueryValue(request.params, "dataload") == "now" || StartsWithText(path, "/usr/logout") ||
         StartsWithText(path, "/cmd/publish");
}

// A plug-in's commands travel in the query of its links (a room deleted, a
// message removed, a chat cleared); the server cannot tell which of them
// change something, so a foreign page may not send any of them.
bool IsPluginCommand(const Server& server, const RequestContext& request) {
  return !request.params.empty() && server.plugins().Library(PluginSegment(request.path()));
}

}  // namespace

WebSite::WebSite(Server& server, Authenticator& authenticator)
    : server_(server), authenticator_(authenticator), dispatcher_(server), dav_(server), uploads_(server) {}

void WebSite::Admit(const Request& request, Decided decided) {
  if (request.user_name.empty()) {
    decided(AdmitChecked(request));
    return;
  }
  // The password is checked first, so that everything after it finds the
  // result remembered and never waits for a hash.
  authenticator_.Verify(request.user_name, request.password, request.peer_address,
                        [this, &request, decided = std::move(decided)](bool) {
                          decided(AdmitChecked(request));
                        });
}

Admission WebSite::AdmitChecked(const Request& request) {
  Admission admission;
  if (dav_.Serves(request)) return dav_.Admit(request);
  if (UploadService::Serves(request)) return uploads_.Admit(request);
  // Bodies of other methods than POST belong to WebDAV alone.
  if (!request.IsPost() && request.HasBody()) {
    admission.refusal = Reply::Refuse(Reply::Refusal::kBadRequest);
    return admission;
  }
  const bool foreign = ComesFromAnotherSite(request);
  if (!request.IsPost() && !foreign) return admission;
  RequestContext context = ContextFor(request);
  if (foreign && (ChangesState(context) || IsPluginCommand(server_, context))) {
    admission.refusal = Reply::Refuse(Reply::Refusal::kForbidden, context.path());
    return admission;
  }
  if (!request.IsPost()) return admission;
  // Share links check their own credentials (a token, a password, a user).
  if (IsShareAddress(context.path())) {
    admission.body_limit = kShareFormLimit;
    return admission;
  }
  const AccessDecision access = CheckRequestAccess(server_, context);
  if (!access.allowed) {
    admission.refusal = Reply::Refuse(PostRefusal(access.refusal), context.path());
    return admission;
  }
  if (access.folder_kind == FolderKind::kPlugin && server_.plugins().Library(PluginSegment(context.path()))) {
    admission.body_limit = server_.plugins().BodyLimit(PluginSegment(context.path()), kFormBodyLimit);
    return admission;
  }
  if (!IsFormRoute(context.path())) {
    admission.refusal = Reply::Refuse(Reply::Refusal::kNotFound, context.path());
    return admission;
  }
  admission.body_limit = kFormBodyLimit;
  return admission;
}

RequestContext WebSite::ContextFor(const Request& request) const {
  RequestContext context = RequestContext::Borrowing(request);
  context.settings = server_.settings();
  context.language = server_.languages().Site();
  MapRequest(server_, context);
  return context;
}

void WebSite::Answer(const Request& request, Answered answered) {
  RequestContext context = ContextFor(request);
  Reply reply = dav_.Serves(request)              ? dav_.Answer(request, context)
                : UploadService::Serves(request) ? uploads_.Answer(request, context)
                                                 : Route(context);
  if (context.reply_later) {
    AnswerLater(context, std::move(answered));
    return;
  }
  // A file answer may go out as only a part of the file, or as "not
  // modified": the line names the status the client gets.
  if (reply.kind == Reply::Kind::kFile && context.log_status == "200")
    context.log_status = FileReplyStatus(reply, request);
  WriteLogLine(LogLineOf(context), context.log_status);
  if (IsNotFoundPage(reply)) reply.page_head = NotFoundHead();
  answered(std::move(reply));
}

void WebSite::AnswerLater(RequestContext& request, Answered answered) const {
  auto start = std::move(request.reply_later);
  start([line = LogLineOf(request), head = NotFoundHead(),
         answered = std::move(answered)](Reply reply, std::string status) {
    WriteLogLine(line, status);
    if (IsNotFoundPage(reply)) reply.page_head = head;
    answered(std::move(reply));
  });
}

std::string WebSite::NotFoundHead() const { return server_.StyleValue("notfound", "head"); }

Reply WebSite::Route(RequestContext& request) {
  try {
    const std::string& method = request.http.method;
    if (method == "GET" || method == "HEAD") return dispatcher_.AnswerGet(request);
    if (method == "POST") {
      dispatcher_.PostedDocument(request);
      if (request.reply) return std::move(*request.reply);
    }
    return Reply::Refuse(Reply::Refusal::kNotFound, request.path());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qhservice: %s %s: %s\n", request.http.method.c_str(),
                 request.path().c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "qhservice: %s %s failed\n", request.http.method.c_str(),
                 request.path().c_str());
  }
  request.Log("500");
  return Reply::Refuse(Reply::Refusal::kServerError);
}

LogRequest WebSite::LogLineOf(const RequestContext& request) {
  const Request& http = request.http;
  return {http.peer_address, http.referer, http.user_name, http.method,
          request.log_address.empty() ? request.path() : request.log_address};
}

void WebSite::WriteLogLine(const LogRequest& line, const std::string& status) {
  if (status.empty()) return;
  try {
    WriteRequestLog(line, status);
  } catch (...) {
    // An unwritable log never costs the visitor the answer.
  }
}

}  // namespace qh
