#include "server/pages/answer_as_get.h"

#include "server/dispatcher.h"
#include "server/folders/document_path.h"
#include "server/server.h"

namespace qh {

namespace {

// The answers that GET handling gives for what the dispatcher left to it.
Reply ReplyForFlag(RequestContext& request, RouteOutcome flag) {
  using R = Reply::Refusal;
  switch (flag) {
    case RouteOutcome::kNotAuthorised:
      request.Log("401");
      return Reply::Refuse(R::kNotAuthorised, request.path);
    case RouteOutcome::kLoginPage:
      request.Log("401");
      return Reply::LoginRefusal(std::move(request.stream));
    case RouteOutcome::kForbidden:
      request.Log("403");
      return Reply::Refuse(R::kForbidden, request.path);
    default:
      request.Log("404");
      return Reply::Refuse(R::kNotFoundPage, request.path);
  }
}

}  // namespace

void AnswerAsGet(Server& server, RequestContext& request) {
  if (request.path.empty() || request.path.front() != '/') request.path = "/" + request.path;
  // The page after a post reads the settings as the post left them.
  request.settings = server.settings();
  request.doc_dir = request.settings->site_root;
  request.default_doc = request.settings->default_doc;
  MapDocument(request);
  request.reply.reset();
  request.stream.clear();
  RouteOutcome flag = RouteOutcome::kSendDocument;
  Dispatcher(server).GetDocument(request, flag);
  if (!request.reply) request.Answer(ReplyForFlag(request, flag));
}

}  // namespace qh
