// The dispatcher: decides which page, file or template answers a request.
#pragma once

#include <optional>
#include <string>

#include "server/access/access_check.h"
#include "server/forms/forms_editor.h"
#include "server/request_context.h"

namespace qh {

class Server;

// The one place that turns a refusing routing outcome into its reply. A GET
// or HEAD (and the page shown after a post) gets the refusal with its log
// status (none when log is false); kLoginPage sends the rendered log-in page,
// or the file itself when it could not be rendered. Any outcome that is no
// refusal answers as not found.
Reply RefusalReply(RouteOutcome outcome, RequestContext& request, bool log);
// The refusal of a post the access check turned away: no page is shown.
Reply::Refusal PostRefusal(RouteOutcome outcome);

class Dispatcher {
 public:
  explicit Dispatcher(Server& server) : server_(server) {}

  // GET and HEAD: routes the request and answers what the route leaves as a
  // page or file; returns the outcome (kReplySet once a reply is set).
  RouteOutcome GetDocument(RequestContext& request);
  // GET and HEAD, routed and turned into the reply to send.
  Reply AnswerGet(RequestContext& request);
  // A whole POST body has arrived (PostedDocument).
  void PostedDocument(RequestContext& request);

 private:
  void ReloadOnRequest(const RequestContext& request);
  void NoteFirstRunShown(const RequestContext& request);
  RouteOutcome Route(RequestContext& request);
  RouteOutcome AnswerPublish(RequestContext& request);
  void ChooseStyleTemplate(RequestContext& request, const char* name, const char* fallback);
  RouteOutcome AnswerTail(RequestContext& request, RouteOutcome outcome);
  std::optional<Reply> OpenDocument(RequestContext& request) const;
  void AnswerPreferencesPost(RequestContext& request);
  void AnswerAsGet(RequestContext& request, PageAfterPost page);

  Server& server_;
};

}  // namespace qh
