// The administration pages generated from the form definitions of
// var/wizard.edits.txt and var/wizard.fields.txt, and the post that applies
// their forms back to the tables.
#pragma once

#include "server/request_context.h"

namespace qh {

class Server;

// Every page record whose url equals Path, or whose url + "-" starts Path, in
// list order: type "edit" or "readonly" answers with its record form, any other
// type with its table page. True when a page answered (flag then RouteOutcome::kReplySet).
bool AnswerWizardPage(Server& server, RequestContext& request, RouteOutcome& flag);

// The form post of "/cmd/defaultform": applies the posted fields to the table or
// settings record, saves it, and shows the page the form names.
void PostDefaultForm(Server& server, RequestContext& request);

}  // namespace qh
