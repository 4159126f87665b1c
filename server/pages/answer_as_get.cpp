#include "server/pages/answer_as_get.h"

#include "server/dispatcher.h"
#include "server/folders/document_path.h"
#include "server/server.h"

namespace qh {

namespace {

// The answers that GET handling gives for what the dispatcher left to it.
Reply ReplyForFlag(RequestContext& request, THttpGetFlag flag) {
  using R = Reply::Refusal;
  switch (flag) {
    case hg401:
      request.Log("401");
      return Reply::Refuse(R::kNotAuthorised, request.Path);
    case hg401login:
      request.Log("401");
      return Reply::LoginRefusal(std::move(request.stream));
    case hg403:
      request.Log("403");
      return Reply::Refuse(R::kForbidden, request.Path);
    default:
      request.Log("404");
      return Reply::Refuse(R::kNotFoundPage, request.Path);
  }
}

}  // namespace

void AnswerAsGet(TServer& server, RequestContext& request) {
  if (request.Path.empty() || request.Path.front() != '/') request.Path = "/" + request.Path;
  request.DocDir = server.site_root();
  request.DefaultDoc = server.default_doc();
  MapDocument(request);
  request.reply.reset();
  request.stream.clear();
  THttpGetFlag flag = hgSendDoc;
  Dispatcher(server).GetDocument(request, flag);
  if (!request.reply) request.Answer(ReplyForFlag(request, flag));
}

}  // namespace qh
