// The access decision for a request: client address, first path segment,
// credentials and the folder's access rule.
#pragma once

#include <string>

#include "server/folders/folder_resolution.h"
#include "server/request_context.h"

namespace qh {

class Server;

struct AccessDecision {
  bool allowed = true;
  FolderKind folder_kind = FolderKind::kPlain;
  std::string user_record;    // the requesting user's record, when signed in
  std::string folder_record;  // the virtual folder the first segment resolved to
};

// Decides for a GET, HEAD or POST; a refusal sets the flag (RouteOutcome::kNotAuthorised, RouteOutcome::kForbidden, ...).
// It may change Document and DocDir to the folder the path resolves to.
AccessDecision CheckRequestAccess(Server& server, RequestContext& request, RouteOutcome& flag);

}  // namespace qh
