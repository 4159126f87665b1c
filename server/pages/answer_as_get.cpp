#include "server/pages/answer_as_get.h"

#include "server/dispatcher.h"
#include "server/http/answers.h"
#include "server/http/request_reader.h"
#include "server/pages/page_answer.h"
#include "server/server.h"

namespace qh {

namespace {

// The answers that GET handling gives for what the dispatcher left to it.
void AnswerFlag(THttpConnection& request, THttpGetFlag flag) {
  switch (flag) {
    case hgSendStream:
      LogAnswer(request, "200");
      SendRawAnswer(request, std::move(request.stream));
      return;
    case hg401:
      LogAnswer(request, "401");
      SendRawAnswer(request, NotAuthorisedAnswer(request.version, request.Path));
      return;
    case hg401login:
      LogAnswer(request, "401");
      SendRawAnswer(request, NotAuthorisedPageAnswer(request.version, request.stream));
      return;
    case hg403:
      LogAnswer(request, "403");
      SendRawAnswer(request, ForbiddenAnswer(request.version, request.Path));
      return;
    default:
      LogAnswer(request, "404");
      SendRawAnswer(request, NotFoundPageAnswer(request.version, request.Path));
      return;
  }
}

}  // namespace

void AnswerAsGet(TServer& server, THttpConnection& request) {
  if (request.Path.empty() || request.Path.front() != '/') request.Path.insert(0, "/");
  request.DocDir = server.http().site_root;
  request.DefaultDoc = server.http().default_doc;
  MapDocument(request);
  request.answer = Answer();
  request.stream.clear();
  THttpGetFlag flag = hgSendDoc;
  Dispatcher(server).GetDocument(request, flag);
  if (!request.answer.ready) AnswerFlag(request, flag);
}

}  // namespace qh
