// The small pop-up pages of the folder viewer: the title editor of a picture
// and the player of a sound or video file.
#pragma once

#include <string>

#include "server/request_context.h"

namespace qh {

class Server;

// True when the requesting user may change picture titles: administrators.
// The folder page draws the edit link by it, and the editor checks it again
// when a change arrives.
bool MayEditTitles(const Server& server, const RequestContext& request);

// The title page of Document for an edit action: "update" first writes the
// query's title (kNotAuthorised for a user who may not), any other action only
// shows the current title (kReplySet).
RouteOutcome SendTitlePage(const Server& server, RequestContext& request, const std::string& action,
                           const std::string& address);

// The player page that embeds the sound file at Path, or for a video
// (IsVideoName) shows it in the browser's own video player.
void SendPlayerPage(const Server& server, RequestContext& request, const std::string& address);

}  // namespace qh
