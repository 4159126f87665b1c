// The administration pages generated from the form definitions of
// var/wizard.edits.txt and var/wizard.fields.txt, and the post that applies
// their forms back to the tables.
#pragma once

#include <optional>
#include <string>

#include "server/request_context.h"

namespace qh {

class Server;

// Every page record whose url equals address (the request's path, or the
// form a route chose), or whose url + "-" starts it, in list order: type
// "edit" or "readonly" answers with its record form, any other type with its
// table page. True when a page answered (the reply is set).
bool AnswerWizardPage(Server& server, RequestContext& request, const std::string& address);

// The page a post shows next: answered as a GET of path with params would be.
struct PageAfterPost {
  std::string path;
  std::string params;
};

// The form post of "/cmd/defaultform": applies the posted fields to the table or
// settings record and saves it. Returns the page the form names, or nothing
// when the post set the reply itself (a refusal, a failed save, a record form
// turned back).
std::optional<PageAfterPost> PostDefaultForm(Server& server, RequestContext& request);

}  // namespace qh
