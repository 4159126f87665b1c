/*
 * Decides whether the signed-in user may upload into a folder, and turns a folder's address into a
 * held directory descriptor after mapping the address, checking access and confirming the upload
 * right. UploadAnswer builds every upload reply with the tus header and no caching.
 */
#include "server/upload/upload_target.h"

#include <fcntl.h>

#include "common/access/access_rules.h"
#include "common/records/records.h"
#include "server/access/access_check.h"
#include "server/access/upload_right.h"
#include "server/dav/dav_reply.h"
#include "server/request_mapping.h"
#include "server/server.h"

namespace qh {

namespace {

bool SignedIn(const RequestContext& request) {
  return !request.http.user_name.empty() && IsSignedIn(request.access.user_record, request.http.password);
}

}  // namespace

bool MayUploadHere(const RequestContext& request) {
  // Only a virtual folder's record can grant uploads, so a folder without one, or a plugin's
  // folder, never shows the panel.
  if (request.access.folder_record.empty() || request.access.folder_kind == FolderKind::kPlugin) return false;
  return SignedIn(request) &&
         UploadFieldNames(request.access.folder_record, request.access.user_record, request.http.user_name);
}

Reply UploadAnswer(const Request& request, int status, std::string_view message, std::string_view headers) {
  const std::string lines = "Tus-Resumable: 1.0.0\r\nCache-Control: no-store\r\n" + std::string(headers);
  // A HEAD reply or an empty message carries no body.
  const std::string body = request.IsHead() || message.empty() ? std::string() : std::string(message) + "\n";
  return DavReply(request.version, status, lines, body, "text/plain; charset=utf-8");
}

std::optional<Reply> ResolveUploadTarget(Server& server, RequestContext& context, const std::string& address,
                                         UploadTarget& target) {
  const Request& http = context.http;
  if (http.user_name.empty()) return Reply::Refuse(Reply::Refusal::kNotAuthorised, http.path);
  // The address must be a folder's, starting and ending with '/'; the size check refuses "/"
  // alone.
  if (address.size() < 2 || address.front() != '/' || address.back() != '/')
    return UploadAnswer(http, 400, "The folder's address is missing or not a folder's.");
  // Mapping fills the context's document for the address before the access check reads it.
  MapRequest(server, context, address);
  context.access = CheckRequestAccess(server, context);
  if (!SignedIn(context)) return Reply::Refuse(Reply::Refusal::kNotAuthorised, http.path);
  // A folder the user may not read is one he cannot know of.
  if (!context.access.allowed) return UploadAnswer(http, 404, "There is no such folder.");
  // Only a virtual folder's record can name who may upload.
  if (context.access.folder_record.empty() || context.access.folder_kind == FolderKind::kPlugin)
    return UploadAnswer(http, 403, "You may not upload into this folder.");
  const std::string& root = context.document().Root();
  target.folder = ConfinedPath::Below(root, context.document().folder,
                                      context.document().links());
  // O_PATH holds the directory without reading it; later calls open and rename relative to this
  // descriptor.
  if (target.folder) target.held = target.folder->Open(O_PATH | O_DIRECTORY);
  if (!target.held) return UploadAnswer(http, 404, "There is no such folder.");
  if (!MayUploadHere(context)) return UploadAnswer(http, 403, "You may not upload into this folder.");
  return std::nullopt;
}

}  // namespace qh
