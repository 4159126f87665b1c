#include "server/pages/answer_as_get.h"

#include "server/dispatcher.h"
#include "server/folders/document_path.h"
#include "server/server.h"

namespace qh {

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
  if (!request.reply) request.Answer(RefusalReply(flag, request, true));
}

}  // namespace qh
