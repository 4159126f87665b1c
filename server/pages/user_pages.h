// The log-in, navigation-bar and log-out routes and the preferences post.
#pragma once

#include "server/request_context.h"

namespace qh {

class TServer;
class Dispatcher;

// "/usr/login": the log-in page, sent by the dispatcher's tail.
void ChooseLoginPage(RequestContext& request);
// "/usr/navbr": the navigation bar template.
void ChooseNavigationBar(RequestContext& request);
// "/usr/logout": marks the user to be asked for credentials again and shows the start document.
void LogOut(TServer& server, RequestContext& request);
// A POST to "/usr/prefs": the signed-in user changes his own settings. False
// when the post is refused (the caller answers 401; nothing was saved).
bool PostPreferences(TServer& server, RequestContext& request);

}  // namespace qh
