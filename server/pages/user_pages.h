// The log-in, navigation-bar and log-out routes and the preferences post.
#pragma once

#include "server/request_context.h"

namespace qh {

class Server;
class Dispatcher;

// "/usr/login": the log-in page, sent by the dispatcher's tail.
void ChooseLoginPage(RequestContext& request);
// "/usr/navbr": the navigation bar template.
void ChooseNavigationBar(RequestContext& request);
// "/usr/logout": marks the user to be asked for credentials again and shows the
// start document. Throws when the mark cannot be saved (the user would stay
// signed in), so that the request answers 500.
void LogOut(Server& server, RequestContext& request);
enum class PreferencesResult { kSaved, kRefused, kNotSaved };
// A POST to "/usr/prefs": the signed-in user changes his own settings (never
// his name). kRefused: nothing was changed (the caller answers 401). kNotSaved:
// the user table could not be written; the table in memory is as it was.
PreferencesResult PostPreferences(Server& server, RequestContext& request);

}  // namespace qh
