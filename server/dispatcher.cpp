#include "server/dispatcher.h"

#include <stdexcept>

#include "common/files/app_path.h"
#include "common/records/record_file.h"
#include "common/records/records.h"
#include "server/pages/answer_as_get.h"
#include "server/folders/viewer.h"
#include "server/pages/folders_page.h"
#include "server/forms/forms_editor.h"
#include "server/folders/confined_path.h"
#include "server/folders/document_path.h"
#include "server/folders/visitor_files.h"
#include "common/html/html_page.h"
#include "server/http/content_types.h"
#include "server/http/url.h"
#include "server/server.h"
#include "server/templates/render.h"
#include "server/pages/user_pages.h"
#include "server/users/online_page.h"
#include "server/plugins/plugin_host.h"
#include "server/monitor/myip_page.h"
#include "server/publish/publish_page.h"

namespace qh {

namespace {

bool IsLoopback(const std::string& address) {
  return address.rfind("127.", 0) == 0 || address == "::1";
}

bool IsViewedFolder(FolderKind kind) {
  return kind == FolderKind::kAlbum || kind == FolderKind::kMusic || kind == FolderKind::kOther;
}

bool PathStarts(const std::string& path, std::string_view prefix) {
  return path.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

void Dispatcher::GetDocument(RequestContext& request, RouteOutcome& flag) {
  ReloadOnRequest(request);
  request.has_404_page = true;
  RewriteStartPage(request);
  AccessDecision access = CheckRequestAccess(server_, request, flag);
  // A link that leads out of a published folder is as good as no file.
  if (access.allowed && !OpenDocumentInside(request))
    flag = RouteOutcome::kNotFound;
  else if (access.allowed)
    Route(request, flag, access);
  AnswerTail(request, flag);
}

// The setup program asks for a reload with host "localhost" and dataload=now.
// Only a peer on this machine may ask: the host header alone is the client's word.
void Dispatcher::ReloadOnRequest(const RequestContext& request) {
  if (AsciiLower(request.http.host) != "localhost") return;
  if (QueryValue(request.params, "dataload") != "now") return;
  if (!IsLoopback(request.http.peer_address)) return;
  server_.ReloadAll();
}

std::string Dispatcher::MobileProfile(const RequestContext& request) const {
  std::string profile = QueryValue(request.params, "xprofile");
  if (!profile.empty()) return profile;
  return server_.plugins().MobileProfileFor(request.http.user_agent);
}

void Dispatcher::RewriteStartPage(RequestContext& request) {
  const std::string& app = ProgramFolder();
  if (request.path == "/") {
    if (request.wml && request.xhtml_mobile) {
      std::string profile = MobileProfile(request);
      // The profile may come from the query: keep it to one plain name.
      request.path = CleanPath("/usrm/" + (profile.empty() ? "default" : profile) + ".htt");
    } else if (request.wml) {
      request.document = app + "www/mindex.wml";
      request.doc_dir = app + "www/";
      request.document_root.clear();
    } else if (request.settings->server.first_run) {
      const std::string language = LanguageFileName(server_.LanguageName());
      // The language's name comes from the settings: it names one file of lang-html/.
      request.document = ConfinedFile(app + "lang-html/", language + ".firstrun.html");
      request.doc_dir = app + "lang-html/";
      request.document_root.clear();
      // Shown once: a settings file that cannot be written shows it again next time.
      server_.ChangeSettings([](Settings& settings) { SetField(settings.serverconf, "firstrun", "done"); });
    } else if (request.settings->server.login_banner_hidden) {
      request.path = "/welcome";
    } else {
      request.document = app + "www/index.html";
      request.doc_dir = app + "www/";
      request.document_root.clear();
    }
    return;
  }
  const std::string& home = request.settings->server.home_folder;
  if (request.path == "/welcome" && !home.empty()) request.path = "/" + home;
}

void Dispatcher::Route(RequestContext& request, RouteOutcome& flag, const AccessDecision& access) {
  const std::string& path = request.path;
  if (path == "/online") {
    AnswerUsersOnline(server_, request);
    flag = RouteOutcome::kReplySet;
  } else if (PathStarts(path, "/usr/login")) {
    ChooseLoginPage(request);
  } else if (PathStarts(path, "/usr/navbr")) {
    ChooseNavigationBar(request);
  } else if (PathStarts(path, "/usr/logout")) {
    LogOut(server_, request);
  } else if (path == "/dynamicfolders.html" || PathStarts(path, "/usr/folders")) {
    SendFoldersPage(server_, request);
    flag = RouteOutcome::kReplySet;
  } else if (path == "/welcome") {
    ChooseStyleTemplate(request, "WelcomeDefault.htt", "www/WelcomeDefault.htt");
  } else if (PathStarts(path, "/usr/welcome")) {
    ChooseStyleTemplate(request, "inside.htt", "usr/inside.htt");
  } else if (path == "/cmd/publish") {
    AnswerPublish(request, flag);
  } else if (path == "/myip") {
    // The page carries no no-cache lines and writes no log line.
    const std::string page = SystemIpAnswer(request.http.version, request.settings->dnsaliasconf,
                                            server_.StyleValue("body", "font"),
                                            server_.StyleValue("body", "bgcolor"));
    request.Answer(Reply::CachedPage(page.substr(page.find("\r\n\r\n") + 4), std::string(kHtmlContentType)));
    flag = RouteOutcome::kReplySet;
  } else if (SameText(path, "/cmd/plugins")) {
    AnswerPluginList(server_, request);
    flag = RouteOutcome::kReplySet;
  } else if (access.folder_kind == FolderKind::kPlugin) {
    AnswerPluginGet(server_, request, flag);
    AnswerMissingPluginSettings(server_, request, flag);
  } else if (IsViewedFolder(access.folder_kind)) {
    if (request.xhtml_mobile)
      AnswerMobileFolderViewer(server_, request, flag);
    else
      AnswerFolderViewer(server_, request, flag);
  } else {
    AnswerWizardPage(server_, request, flag);
  }
}

// A folder of this machine becomes a new virtual folder (in memory until the
// record form that follows is saved); anything else gets the publisher page.
void Dispatcher::AnswerPublish(RequestContext& request, RouteOutcome& flag) {
  const std::string path = QueryValue(request.params, "path");
  const PublishTarget target = ClassifyPublishPath(path);
  if (target != PublishTarget::Folder) {
    const std::string page =
        PublisherAnswer(request.http.version, target, path, server_.StyleValue("body", "font"),
                        server_.StyleValue("body", "bgcolor"));
    request.Answer(Reply::Page(page.substr(page.find("\r\n\r\n") + 4)));
    flag = RouteOutcome::kReplySet;
    return;
  }
  const std::string ftype = QueryValue(request.params, "ftype");
  RecordTable folders = server_.virtual_folders();
  folders.push_back(PublishRecord(path, ftype));
  server_.ReplaceTable(Server::Table::kVirtualFolders, std::move(folders));
  // Its album pages will show every picture's small thumbnail: make them now.
  if (FolderKindOf(ftype) != FolderKind::kPlain) MakeThumbnailsAhead(server_, NormalizeSeparators(path));
  request.path = PublishFormPath(PublishedFolderName(path));
  AnswerWizardPage(server_, request, flag);
}

void Dispatcher::ChooseStyleTemplate(RequestContext& request, const char* name,
                                     const char* fallback) {
  const std::string& app = ProgramFolder();
  std::string document = StyleFile(request.settings->style, name);
  if (!FileExists(document)) document = app + fallback;
  request.document = document;
  request.doc_dir = ExtractFilePath(document);
  request.document_root.clear();
  request.force_download = true;
}

void Dispatcher::AnswerTail(RequestContext& request, RouteOutcome& flag) {
  if (flag != RouteOutcome::kSendDocument) return;
  // A document that cannot be read goes back to the HTTP layer, which logs
  // and answers 404.
  const bool template_file = AsciiUpper(ExtractFileExt(request.document)) == ".HTT";
  if (template_file && !server_.upload_roots().Holds(request.document)) {
    std::string page;
    if (!RenderTemplate(server_, request, request.document, page)) return;
    std::string type = ContentTypeFor(request.document);
    if (type == "text/html") type = HtmlContentTypeFor(page);
    request.Answer(Reply::Page(std::move(page), std::move(type)));
  } else if (auto file = OpenDocument(request)) {
    request.Answer(std::move(*file));
  } else {
    return;
  }
  flag = RouteOutcome::kReplySet;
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
    request.Answer(Reply::Refuse(Reply::Refusal::kNotAuthorised, request.path));
    return;
  }
  if (result == PreferencesResult::kNotSaved) {
    request.Log("500");
    request.Answer(Reply::Refuse(Reply::Refusal::kServerError));
    return;
  }
  request.path = QueryValue(request.http.body, "direct");
  if (!cancel) request.params.clear();
  AnswerAsGet(server_, request);
}

void Dispatcher::PostedDocument(RequestContext& request) {
  RouteOutcome flag = RouteOutcome::kReplySet;
  AccessDecision access = CheckRequestAccess(server_, request, flag);
  if (!access.allowed) {
    // A page the access check answered itself stays the answer.
    if (flag != RouteOutcome::kReplySet) request.Answer(Reply::Refuse(PostRefusal(flag), request.path));
    return;
  }
  if (SameText(request.path, "/cmd/defaultform")) {
    PostDefaultForm(server_, request);
    return;
  }
  if (StartsWithText(request.path, "/usr/prefs")) {
    AnswerPreferencesPost(request);
    return;
  }
  if (access.folder_kind == FolderKind::kPlugin && AnswerPluginPost(server_, request)) return;
  request.Answer(Reply::Refuse(Reply::Refusal::kNotFound, request.path));
}

// The outcome of a GET or HEAD route as a reply. A HEAD writes no log line
// unless a page asked for one.
Reply Dispatcher::AnswerGet(RequestContext& request) {
  RouteOutcome flag = RouteOutcome::kSendDocument;
  GetDocument(request, flag);
  const bool head = request.http.IsHead();
  auto log = [&](const char* status) {
    if (!head) request.Log(status);
  };
  switch (flag) {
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
  return RefusalReply(flag, request, !head);
}

namespace {

Reply::Refusal NotFoundRefusal(const RequestContext& request) {
  return request.has_404_page ? Reply::Refusal::kNotFoundPage : Reply::Refusal::kNotFound;
}

}  // namespace

Reply RefusalReply(RouteOutcome flag, RequestContext& request, bool log) {
  using R = Reply::Refusal;
  auto logged = [&](const char* status) {
    if (log) request.Log(status);
  };
  switch (flag) {
    case RouteOutcome::kNotAuthorised:
      logged("401");
      return Reply::Refuse(R::kNotAuthorised, request.path);
    case RouteOutcome::kForbidden:
      logged("403");
      return Reply::Refuse(R::kForbidden, request.path);
    case RouteOutcome::kLoginPage: {
      logged("401");
      std::string page = std::move(request.stream);
      if (page.empty()) ReadWholeFile(request.document, page);
      return Reply::LoginRefusal(std::move(page));
    }
    default:
      logged("404");
      return Reply::Refuse(NotFoundRefusal(request), request.path);
  }
}

Reply::Refusal PostRefusal(RouteOutcome flag) {
  using R = Reply::Refusal;
  if (flag == RouteOutcome::kNotAuthorised || flag == RouteOutcome::kLoginPage) return R::kNotAuthorised;
  if (flag == RouteOutcome::kForbidden) return R::kForbidden;
  return R::kNotFound;
}

}  // namespace qh
