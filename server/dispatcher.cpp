#include "server/dispatcher.h"

#include <stdexcept>

#include "common/files/app_path.h"
#include "common/files/partial_names.h"
#include "common/records/record_file.h"
#include "common/records/records.h"
#include "server/folders/viewer.h"
#include "server/pages/folders_page.h"
#include "server/forms/forms_editor.h"
#include "server/folders/confined_path.h"
#include "server/folders/document_path.h"
#include "server/folders/visitor_files.h"
#include "common/html/html_page.h"
#include "server/http/content_types.h"
#include "server/http/url.h"
#include "server/access/request_origin.h"
#include "server/request_mapping.h"
#include "server/server.h"
#include "server/templates/render.h"
#include "server/pages/user_pages.h"
#include "server/users/online_page.h"
#include "server/plugins/plugin_host.h"
#include "server/monitor/myip_page.h"
#include "server/publish/publish_page.h"
#include "server/share/share_pages.h"
#include "server/zip/folder_download.h"

namespace qh {

namespace {

bool IsViewedFolder(FolderKind kind) {
  return kind == FolderKind::kAlbum || kind == FolderKind::kMusic || kind == FolderKind::kOther;
}

bool PathStarts(const std::string& path, std::string_view prefix) {
  return path.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

RouteOutcome Dispatcher::GetDocument(RequestContext& request) {
  // A share link is its own credential: no folder's access check applies.
  if (IsShareAddress(request.path())) return AnswerShareGet(server_, request);
  ReloadOnRequest(request);
  request.has_404_page = true;
  NoteFirstRunShown(request);
  request.access = CheckRequestAccess(server_, request);
  if (!request.access.allowed) return request.access.refusal;
  // A file still being uploaded has no address until it is whole.
  if (NamesPartialFile(request.path())) return RouteOutcome::kNotFound;
  // A link that leads out of a published folder is as good as no file.
  if (!OpenDocumentInside(request)) return RouteOutcome::kNotFound;
  return AnswerTail(request, Route(request));
}

// The setup program asks for a reload with host "localhost" and dataload=now.
// Only a peer on this machine may ask: the host header alone is the client's word.
void Dispatcher::ReloadOnRequest(const RequestContext& request) {
  if (AsciiLower(request.http.host) != "localhost") return;
  if (QueryValue(request.params, "dataload") != "now") return;
  if (!IsLoopbackPeer(request.http.peer_address)) return;
  server_.ReloadAll();
}

// The first-run page is shown once: a settings file that cannot be written
// shows it again next time.
void Dispatcher::NoteFirstRunShown(const RequestContext& request) {
  if (request.path() != "/" || request.wml || !request.settings->server.first_run) return;
  server_.ChangeSettings([](Settings& settings) { SetField(settings.serverconf, "firstrun", "done"); });
}

// The page, file or template that answers the path. A route that chooses a
// file or template leaves kSendDocument.
RouteOutcome Dispatcher::Route(RequestContext& request) {
  using O = RouteOutcome;
  const std::string& path = request.path();
  const FolderKind kind = request.access.folder_kind;
  if (path == "/online") {
    AnswerUsersOnline(server_, request);
    return O::kReplySet;
  }
  if (PathStarts(path, "/usr/login")) {
    ChooseLoginPage(request);
  } else if (PathStarts(path, "/usr/navbr")) {
    ChooseNavigationBar(request);
  } else if (PathStarts(path, "/usr/logout")) {
    LogOut(server_, request);
  } else if (path == "/dynamicfolders.html" || PathStarts(path, "/usr/folders")) {
    SendFoldersPage(server_, request);
    return O::kReplySet;
  } else if (path == "/welcome") {
    ChooseStyleTemplate(request, "WelcomeDefault.htt", "www/WelcomeDefault.htt");
  } else if (PathStarts(path, "/usr/welcome")) {
    ChooseStyleTemplate(request, "inside.htt", "usr/inside.htt");
  } else if (path == "/cmd/publish") {
    return AnswerPublish(request);
  } else if (path == "/myip") {
    // The page carries no no-cache lines and writes no log line.
    request.Answer(SystemIpReply(request.settings->dnsaliasconf, server_.StyleValue("body", "font"),
                                 server_.StyleValue("body", "bgcolor")));
    return O::kReplySet;
  } else if (SameText(path, "/cmd/plugins")) {
    AnswerPluginList(server_, request);
    return O::kReplySet;
  } else if (AsksForFolderDownload(request)) {
    return AnswerFolderDownload(request);
  } else if (kind == FolderKind::kPlugin) {
    return AnswerMissingPluginSettings(server_, request, AnswerPluginGet(server_, request));
  } else if (IsViewedFolder(kind)) {
    return request.xhtml_mobile ? AnswerMobileFolderViewer(server_, request) : AnswerFolderViewer(server_, request);
  } else if (AnswerWizardPage(server_, request, request.path())) {
    return O::kReplySet;
  }
  return O::kSendDocument;
}

// A folder of this machine becomes a new virtual folder (in memory until the
// record form that follows is saved); anything else gets the publisher page.
RouteOutcome Dispatcher::AnswerPublish(RequestContext& request) {
  const std::string path = QueryValue(request.params, "path");
  const PublishTarget target = ClassifyPublishPath(path);
  if (target != PublishTarget::Folder) {
    request.Answer(PublisherReply(target, path, server_.StyleValue("body", "font"),
                                  server_.StyleValue("body", "bgcolor")));
    return RouteOutcome::kReplySet;
  }
  const std::string ftype = QueryValue(request.params, "ftype");
  RecordTable folders = server_.virtual_folders();
  folders.push_back(PublishRecord(path, ftype));
  server_.table_store().Replace(Server::Table::kVirtualFolders, std::move(folders));
  // Its album pages will show every picture's small thumbnail: make them now.
  if (FolderKindOf(ftype) != FolderKind::kPlain) MakeThumbnailsAhead(server_, NormalizeSeparators(path));
  // The record form of the new folder answers, and the log names it.
  request.log_address = PublishFormPath(PublishedFolderName(path));
  return AnswerWizardPage(server_, request, request.log_address) ? RouteOutcome::kReplySet
                                                                 : RouteOutcome::kSendDocument;
}

void Dispatcher::ChooseStyleTemplate(RequestContext& request, const char* name,
                                     const char* fallback) {
  const std::string& app = ProgramFolder();
  std::string document = StyleFile(request.settings->style, name);
  if (!FileExists(document)) document = app + fallback;
  request.ChooseDocument(MappedDocument::Undated(std::move(document)));
}

// A template is rendered and a file opened; a document that cannot be read
// stays kSendDocument, which AnswerGet logs and answers as not found.
RouteOutcome Dispatcher::AnswerTail(RequestContext& request, RouteOutcome outcome) {
  if (outcome != RouteOutcome::kSendDocument) return outcome;
  const bool template_file = AsciiUpper(ExtractFileExt(request.document().file)) == ".HTT";
  if (template_file && !server_.upload_roots().Holds(request.document().file)) {
    std::string page;
    if (!RenderTemplate(server_, request, page)) return outcome;
    std::string type = ContentTypeFor(request.document().file);
    if (type == "text/html") type = HtmlContentTypeFor(page);
    request.Answer(Reply::Page(std::move(page), std::move(type)));
  } else if (auto file = OpenDocument(request)) {
    request.Answer(std::move(*file));
  } else {
    return outcome;
  }
  return RouteOutcome::kReplySet;
}

// The document as a file reply; a file a visitor could have put there is
// marked inert, so that it never runs as a page of this site.
std::optional<Reply> Dispatcher::OpenDocument(RequestContext& request) const {
  return DocumentFileReply(request, server_.upload_roots());
}

// After the post (or its cancel) the page named by "direct" answers.
void Dispatcher::AnswerPreferencesPost(RequestContext& request) {
  const bool cancel = !QueryValue(request.http.body, "cancel").empty();
  const PreferencesResult result = cancel ? PreferencesResult::kSaved : PostPreferences(server_, request);
  if (result == PreferencesResult::kRefused) {
    request.Answer(Reply::Refuse(Reply::Refusal::kNotAuthorised, request.path()));
    return;
  }
  if (result == PreferencesResult::kNotSaved) {
    request.Log("500");
    request.Answer(Reply::Refuse(Reply::Refusal::kServerError));
    return;
  }
  AnswerAsGet(request, {QueryValue(request.http.body, "direct"), cancel ? request.params : std::string()});
}

// Maps the page's path again under the site root and routes it; a refusal or a
// missing page becomes the answer a GET would get.
void Dispatcher::AnswerAsGet(RequestContext& request, PageAfterPost page) {
  request.params = std::move(page.params);
  if (page.path.empty() || page.path.front() != '/') page.path.insert(0, "/");
  // The page after a post reads the settings as the post left them.
  request.settings = server_.settings();
  MapRequest(server_, request, page.path);
  request.reply.reset();
  request.stream.clear();
  const RouteOutcome outcome = GetDocument(request);
  if (!request.reply) request.Answer(RefusalReply(outcome, request, true));
}

void Dispatcher::PostedDocument(RequestContext& request) {
  if (IsShareAddress(request.path())) {
    AnswerSharePost(server_, request);
    return;
  }
  request.access = CheckRequestAccess(server_, request);
  const AccessDecision& access = request.access;
  if (!access.allowed) {
    // A page the access check answered itself stays the answer.
    if (access.refusal != RouteOutcome::kReplySet)
      request.Answer(Reply::Refuse(PostRefusal(access.refusal), request.path()));
    return;
  }
  if (SameText(request.path(), "/cmd/defaultform")) {
    if (std::optional<PageAfterPost> next = PostDefaultForm(server_, request)) AnswerAsGet(request, std::move(*next));
    return;
  }
  if (StartsWithText(request.path(), "/usr/prefs")) {
    AnswerPreferencesPost(request);
    return;
  }
  if (access.folder_kind == FolderKind::kPlugin && AnswerPluginPost(server_, request)) return;
  request.Answer(Reply::Refuse(Reply::Refusal::kNotFound, request.path()));
}

// The outcome of a GET or HEAD route as a reply. A HEAD writes no log line
// unless a page asked for one.
Reply Dispatcher::AnswerGet(RequestContext& request) {
  const RouteOutcome outcome = GetDocument(request);
  const bool head = request.http.IsHead();
  auto log = [&](const char* status) {
    if (!head) request.Log(status);
  };
  switch (outcome) {
    case RouteOutcome::kSendDocument:
      if (auto file = OpenDocument(request)) {
        log(file->kind == Reply::Kind::kFile ? "200" : "503");
        return std::move(*file);
      }
      break;
    case RouteOutcome::kReplySet:
      if (request.reply) return std::move(*request.reply);
      // The page's reply comes later (request.reply_later); this one is not sent.
      if (request.reply_later) return Reply::Refuse(Reply::Refusal::kServerError);
      throw std::logic_error("a page claimed the answer but gave none");
    default:
      break;
  }
  return RefusalReply(outcome, request, !head);
}

namespace {

Reply::Refusal NotFoundRefusal(const RequestContext& request) {
  return request.has_404_page ? Reply::Refusal::kNotFoundPage : Reply::Refusal::kNotFound;
}

}  // namespace

Reply RefusalReply(RouteOutcome outcome, RequestContext& request, bool log) {
  using R = Reply::Refusal;
  auto logged = [&](const char* status) {
    if (log) request.Log(status);
  };
  switch (outcome) {
    case RouteOutcome::kNotAuthorised:
      logged("401");
      return Reply::Refuse(R::kNotAuthorised, request.path());
    case RouteOutcome::kForbidden:
      logged("403");
      return Reply::Refuse(R::kForbidden, request.path());
    case RouteOutcome::kLoginPage: {
      logged("401");
      std::string page = std::move(request.stream);
      if (page.empty()) ReadWholeFile(request.document().file, page);
      return Reply::LoginRefusal(std::move(page));
    }
    default:
      logged("404");
      return Reply::Refuse(NotFoundRefusal(request), request.path());
  }
}

Reply::Refusal PostRefusal(RouteOutcome outcome) {
  using R = Reply::Refusal;
  if (outcome == RouteOutcome::kNotAuthorised || outcome == RouteOutcome::kLoginPage) return R::kNotAuthorised;
  if (outcome == RouteOutcome::kForbidden) return R::kForbidden;
  return R::kNotFound;
}

}  // namespace qh
