// The dispatcher: decides which page, file or template answers a request.
#pragma once

#include <string>

#include "server/access/access_check.h"
#include "server/http/request.h"

namespace qh {

class TServer;

class Dispatcher {
 public:
  explicit Dispatcher(TServer& server) : server_(server) {}

  // GET and HEAD (web1GetDocument).
  void GetDocument(THttpConnection& request, THttpGetFlag& flag);
  // A whole POST body has arrived (PostedDocument).
  void PostedDocument(THttpConnection& request);

 private:
  void ReloadOnRequest(const THttpConnection& request);
  void RewriteStartPage(THttpConnection& request);
  std::string MobileProfile(const THttpConnection& request) const;
  void Route(THttpConnection& request, THttpGetFlag& flag, const AccessDecision& access);
  void ChooseStyleTemplate(THttpConnection& request, const char* name, const char* fallback);
  void AnswerTail(THttpConnection& request, THttpGetFlag& flag);
  void AnswerPreferencesPost(THttpConnection& request);

  TServer& server_;
};

}  // namespace qh
