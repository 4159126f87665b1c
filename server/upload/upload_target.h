// The folder a browser upload goes into, and whether the request's user may
// put files there: a signed-in user who may read the folder and whom its
// virtual folder's {upload=} field names (server/access/upload_right.h);
// nobody when the field is missing. Asked again on every request of an
// upload, so a right taken away stops it.
#pragma once

#include <optional>
#include <string>

#include "server/folders/confined_path.h"
#include "server/http/reply.h"
#include "server/request_context.h"

namespace qh {

class Server;

struct UploadTarget {
  std::optional<ConfinedPath> folder;  // the folder itself, inside its virtual folder
  FileHandle held;                     // the folder, opened
};

// A refusal, or nothing with target filled. context is the request's, with
// its path set here to address (decoded, ending in '/').
std::optional<Reply> ResolveUploadTarget(Server& server, RequestContext& context, const std::string& address,
                                         UploadTarget& target);

// True when the page's request (after its access check) comes from a user
// who may upload into its folder.
bool MayUploadHere(const RequestContext& request);

// A short plain-text answer that says what went wrong, for the page to show.
Reply UploadAnswer(const Request& request, int status, std::string_view message, std::string_view headers = {});

}  // namespace qh
