// The folder viewer of album, music and other non-web folders: the paged
// folder page, the picture title editor, the player page and the thumbnails.
#pragma once

#include "server/request_context.h"

namespace qh {

class Server;

// The folder viewer for a desktop browser: the folder page ("plist.<start>-<count>",
// or the folder's "index.html"), the title page (?edit=title, ?edit=update),
// the player page (?edit=play) and, for a missing document, its thumbnail.
// Returns kReplySet when it answered (or kNotAuthorised for a title change by
// a visitor who may not make it), kSendDocument otherwise, so that the file
// itself is sent or the request ends as not found.
RouteOutcome AnswerFolderViewer(Server& server, RequestContext& request);

// The same for a mobile XHTML browser: the mobile folder page, or the
// thumbnail of a missing document.
RouteOutcome AnswerMobileFolderViewer(Server& server, RequestContext& request);

// The thumbnail of a picture for a Document that does not exist and ends in
// ".xix.jpg" (100 pixels, stored beside the picture, not logged), ".x32.jpg"
// (300) or ".x64.jpg" (600, both logged "200"). Returns kReplySet when it
// answered, kSendDocument when there is no picture to make it of.
RouteOutcome AnswerThumbnail(Server& server, RequestContext& request);

// Asks the server's thumbnail pool to make the missing 100-pixel thumbnails of
// the request's folder (DocDir) in the background, so that the folder's pages
// find them stored. Pictures are held to the request's link policy. Does
// nothing when the serverconf value thumbnailsahead is "no".
void MakeThumbnailsAhead(Server& server, const RequestContext& request);

// The same for a folder that has just been published (no request reaches it
// yet): its pictures must stay inside it.
void MakeThumbnailsAhead(Server& server, const std::string& folder);

}  // namespace qh
