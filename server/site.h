// The web site as the HTTP layer sees it: request in, reply out. Here the
// credentials are checked before a request is handled, a post is admitted or
// refused before its body is read, and the one request-log line is written.
#pragma once

#include "common/files/request_log.h"
#include "server/access/authenticator.h"
#include "server/dav/dav_service.h"
#include "server/dispatcher.h"
#include "server/http/handler.h"
#include "server/request_context.h"
#include "server/upload/upload_service.h"

namespace qh {

class Server;

class WebSite final : public HttpHandler {
 public:
  WebSite(Server& server, Authenticator& authenticator);

  void Admit(const Request& request, Decided decided) override;
  void Answer(const Request& request, Answered answered) override;

 private:
  // The route, the access rule and the body limit of a request whose
  // credentials have been checked.
  Admission AdmitChecked(const Request& request);
  // The context of a request, its path mapped under the site root.
  RequestContext ContextFor(const Request& request) const;
  Reply Route(RequestContext& request);
  // Starts a page's reply that is made on another thread; the log line is
  // written when it arrives.
  void AnswerLater(RequestContext& request, Answered answered) const;
  // The style's head markup for the service's not-found page (usually none).
  std::string NotFoundHead() const;
  // The request-log line: the only place that writes one.
  static void WriteLogLine(const LogRequest& line, const std::string& status);
  static LogRequest LogLineOf(const RequestContext& request);

  Server& server_;
  Authenticator& authenticator_;
  Dispatcher dispatcher_;
  DavService dav_;  // /dav/: WebDAV on the published folders
  UploadService uploads_;  // /~u/: resumable uploads from the browser
};

}  // namespace qh
