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
// True when the record's password is the one given but the account may not
// sign in (its "May sign in" is not set). Only then may a page say so: a
// wrong password learns nothing about the account.
bool AwaitsEnabling(const std::string& user_record, const std::string& password);
// The answer to such an account: 403 with a page saying that the account is
// not enabled yet (a 401 would only ask again for the same password).
void AnswerAccountNotEnabled(const Server& server, RequestContext& request);
enum class PreferencesResult { kSaved, kRefused, kNotSaved };
// A POST to "/usr/prefs": the signed-in user changes his own settings (never
// his name). kRefused: nothing was changed (the caller answers 401). kNotSaved:
// the user table could not be written; the table in memory is as it was.
PreferencesResult PostPreferences(Server& server, RequestContext& request);

}  // namespace qh
