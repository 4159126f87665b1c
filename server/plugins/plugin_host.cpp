/*
 * Connects request routing to the plug-in libraries. PluginHost loads one library per plug-in
 * folder and looks it up by folder name. AnswerPluginGet and AnswerPluginPost pick the library by
 * the request's first path segment, build the request data and the lent tables, and call it
 * through CallPluginGet or CallPluginPost. They then take back a changed user record for the
 * signed-in user and turn the status and bytes the plug-in left into an answer or a route outcome.
 * The remaining functions answer the plug-in list page and the settings address of a plug-in that
 * has none.
 */
#include "server/plugins/plugin_host.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "common/files/app_path.h"
#include "common/files/file_list.h"
#include "common/files/folder_scan.h"
#include "common/support/language.h"
#include "common/records/record_file.h"
#include "common/records/records.h"
#include "common/access/access_rules.h"
#include "server/plugins/plugin_call.h"
#include "server/plugins/plugin_document.h"
#include "server/plugins/plugin_list_page.h"
#include "server/folders/viewer.h"
#include "server/server.h"

namespace qh {

namespace {

void Report(const std::string& text) { std::fprintf(stderr, "qhservice: plug-in: %s\n", text.c_str()); }

// Copies the request into owned strings; the plug-in sees views of these, so they must live until
// the call returns, as the temporary passed to CallPluginGet and CallPluginPost does until the end
// of that full expression.
PluginRequestData RequestData(const Server& server, const RequestContext& request) {
  PluginRequestData data;
  data.method = request.http.method;
  data.peer_address = request.http.peer_address;
  data.referer = request.http.referer;
  data.version = request.http.version;
  data.path = request.path();
  data.params = request.params;
  data.document = request.document().file;
  data.user_name = request.http.user_name;
  data.password = request.http.password;
  data.program_folder = ProgramFolder();
  data.mobile = request.xhtml_mobile;
  data.posted = request.http.body;
  // Only a signed-in user's record is handed in (the Authenticator checked the
  // password before the request came this far): the plug-in takes a record
  // for the sign-in.
  if (!request.http.user_name.empty()) {
    // A name whose stored record does not match the password leaves user_record empty, so the
    // plug-in sees no record.
    std::string record = FindRecord(server.users(), "user", request.http.user_name);
    if (IsSignedIn(record, request.http.password)) data.user_record = std::move(record);
  }
  return data;
}

// The language lent is the request's own: a plug-in shows the signed-in user's language.
PluginTables Tables(const Server& server, const RequestContext& request) {
  return {request.captions(), server.style_sheet(), server.users(), server.virtual_folders()};
}

// A record the plug-in changed goes back into the user table and is saved:
// the signed-in user's own, with his rights as stored (UserRecordToTake).
void TakeUserRecordBack(Server& server, const RequestContext& request, const PluginCallResult& result) {
  if (!result.user_record || request.http.user_name.empty()) return;
  // The stored record is read and the sign-in checked again here, so a returned record is only
  // taken for a user whose current stored record matches this request's password.
  const std::string stored = FindRecord(server.users(), "user", request.http.user_name);
  if (!IsSignedIn(stored, request.http.password)) return;
  const std::optional<std::string> record = UserRecordToTake(stored, *result.user_record);
  // A record equal to the stored one is not put back.
  if (!record || *record == stored) return;
  server.user_store().Put(request.http.user_name, *record);
}

// A document the plug-in named, when it lies in a folder the plug-in may serve
// from; the open (ConfinedPath::Open) judges its links.
void TakeDocument(const Server& server, RequestContext& request, const std::string& document_path) {
  // Without a loaded folder the plug-in's own root is an empty string; the published folders, usr/
  // and msg/ are still roots.
  const PluginFolder* folder = server.plugins().Find(PluginSegment(request.path()));
  const std::vector<std::string> roots =
      PluginDocumentRoots(folder ? folder->path : std::string(), server.virtual_folders(), ProgramFolder());
  const std::optional<ConfinedPath> path = PluginDocument(roots, document_path);
  // A path outside every root, or one that climbs out, chooses an empty document path and root.
  request.ChooseDocument(path ? path->Full() : std::string(), path ? path->root() : std::string());
}

const PluginLibrary* LibraryFor(const Server& server, const RequestContext& request) {
  return server.plugins().Library(PluginSegment(request.path()));
}

}  // namespace

// For example, "/gallery/a.jpg" gives "gallery", and "//gallery" gives "gallery". "/gallery" also
// gives "gallery", because npos - start makes substr run to the end. "/" or "" gives an empty
// segment.
std::string PluginSegment(const std::string& path) {
  const size_t start = path.find_first_not_of('/');
  if (start == std::string::npos) return {};
  return path.substr(start, path.find('/', start) - start);
}

void PluginHost::Load(const std::string& name, const std::string& folder_path,
                      const std::string& settings) {
  const std::string path = PluginLibraryPath(folder_path, settings);
  // An empty path means plugindll is missing or is not a plain file name; only the second case is
  // reported.
  if (path.empty()) {
    if (!GetField(FindRecord(SplitRecordLines(settings), "record", "server"), "plugindll").empty())
      Report(name + ": plugindll must be a plain file name inside the plug-in folder");
    return;
  }
  // A missing file, or a name already registered, returns silently and the loaded library stays.
  if (!FileExists(path) || handles_.LookupHandle(PluginHandleName(name))) return;
  std::string error;
  try {
    auto library = PluginLibrary::Load(path, error);
    if (!library) {
      Report(error);
      return;
    }
    handles_.RegisterHandle(PluginHandleName(name), std::move(library));
  } catch (const std::exception& e) {
    Report(name + ": " + e.what());
  }
}

const PluginLibrary* PluginHost::Find(std::string_view folder_name) const {
  return handles_.LookupHandle(PluginHandleName(folder_name));
}

void AnswerPluginList(const Server& server, RequestContext& request) {
  request.AnswerPage(PluginListBody(server.plugins().FolderNames(), server.StyleValue("body", "font"),
                                    server.StyleValue("body", "bgcolor"), request.Caption("en_Plugins")));
}

RouteOutcome AnswerMissingPluginSettings(const Server& server, RequestContext& request, RouteOutcome outcome) {
  const std::string& path = request.path();
  constexpr std::string_view kSettings = "/_conf";
  // For example, "/gallery/_conf" has 14 characters, more than 7, and ends in "/_conf" in any
  // letter case; name is then the 7 characters from position 1, "gallery". "/_conf" alone is too
  // short and is passed through.
  if (path.size() <= kSettings.size() + 1 || !SameText(path.substr(path.size() - kSettings.size()), kSettings))
    return outcome;
  const std::string name = path.substr(1, path.size() - kSettings.size() - 1);
  if (server.plugins().Find(name) == nullptr) return outcome;
  // Only an unanswered address is replaced: kNotFound, or kSendDocument for a file that does not
  // exist; any other outcome stands.
  const bool unanswered = outcome == RouteOutcome::kNotFound ||
                          (outcome == RouteOutcome::kSendDocument && !FileExists(request.document().file));
  if (!unanswered) return outcome;
  request.AnswerPage(NoPluginSettingsBody(name, server.StyleValue("body", "font"),
                                          server.StyleValue("body", "bgcolor"),
                                          request.Caption("en_nopluginsettings"), request.Caption("en_Plugins")));
  request.Log("200");
  return RouteOutcome::kReplySet;
}

RouteOutcome AnswerPluginGet(Server& server, RequestContext& request) {
  const PluginLibrary* library = LibraryFor(server, request);
  if (!library) return RouteOutcome::kSendDocument;
  PluginCallResult result = CallPluginGet(*library, Tables(server, request), RequestData(server, request));
  if (!result.called) return RouteOutcome::kSendDocument;
  TakeUserRecordBack(server, request, result);
  std::string sent = std::move(result.sent_text);
  // A failed call arrives here as QH_NOT_FOUND and falls to the default case.
  switch (result.status) {
    case QH_SEND_DOC:
      TakeDocument(server, request, result.document_path);
      // A missing thumbnail the plug-in names is made as an album's is: on
      // the thumbnail pool, never on this thread.
      return request.document().file.empty() ? RouteOutcome::kSendDocument : AnswerThumbnail(server, request);
    case QH_WILL_SEND_MYSELF:
      // A plug-in that answers nothing leaves the client without an answer;
      // the connection is closed instead of hanging.
      request.Answer(Reply::Raw(sent + result.stream));
      // An answer with no bytes at all is logged with an empty status.
      request.Log(result.stream.empty() && sent.empty() ? "" : "200");
      return RouteOutcome::kReplySet;
    case QH_NOT_AUTHORISED:
      return RouteOutcome::kNotAuthorised;
    case QH_FORBIDDEN:
      return RouteOutcome::kForbidden;
    default:
      return RouteOutcome::kNotFound;
  }
}

bool AnswerPluginPost(Server& server, RequestContext& request) {
  const PluginLibrary* library = LibraryFor(server, request);
  if (!library) return false;
  PluginCallResult result = CallPluginPost(*library, Tables(server, request), RequestData(server, request));
  if (!result.called) return false;
  TakeUserRecordBack(server, request, result);
  // SendText bytes go first, then the stream. Any bytes answer the request whatever status the
  // plug-in set; only an empty answer is turned into a refusal chosen by status.
  std::string bytes = result.sent_text + result.stream;
  if (!bytes.empty()) {
    request.Answer(Reply::Raw(std::move(bytes)));
    return true;
  }
  using R = Reply::Refusal;
  if (result.status == QH_NOT_AUTHORISED)
    request.Answer(Reply::Refuse(R::kNotAuthorised, request.path()));
  else if (result.status == QH_FORBIDDEN)
    request.Answer(Reply::Refuse(R::kForbidden, request.path()));
  else
    request.Answer(Reply::Refuse(R::kNotFoundPage, request.path()));
  // True for a refusal as well, since an answer has been set.
  return true;
}

}  // namespace qh
