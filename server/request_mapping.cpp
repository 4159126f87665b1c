#include "server/request_mapping.h"

#include "common/files/app_path.h"
#include "common/records/records.h"
#include "server/folders/confined_path.h"
#include "server/folders/document_path.h"
#include "server/folders/folder_resolution.h"
#include "server/http/url.h"
#include "server/server.h"

namespace qh {

namespace {

std::string MobileProfile(const Server& server, const RequestContext& request) {
  std::string profile = QueryValue(request.params, "xprofile");
  if (!profile.empty()) return profile;
  return server.plugins().MobileProfileFor(request.http.user_agent);
}

// "/" answers the page for the client's kind, the first-run page once, or
// the welcome page; "/welcome" is the home folder when the site has one.
void ChooseStartPage(const Server& server, RequestContext& request) {
  const std::string& app = ProgramFolder();
  if (request.path == "/") {
    if (request.wml && request.xhtml_mobile) {
      // The profile may come from the query: keep it to one plain name.
      const std::string profile = MobileProfile(server, request);
      request.path = CleanPath("/usrm/" + (profile.empty() ? "default" : profile) + ".htt");
    } else if (request.wml) {
      request.ChooseDocument(app + "www/mindex.wml");
    } else if (request.settings->server.first_run) {
      // The language's name comes from the settings: it names one file of lang-html/.
      const std::string language = LanguageFileName(server.LanguageName());
      request.ChooseDocument(ConfinedFile(app + "lang-html/", language + ".firstrun.html"));
    } else if (request.settings->server.login_banner_hidden) {
      request.path = "/welcome";
    } else {
      request.ChooseDocument(app + "www/index.html");
    }
    return;
  }
  const std::string& home = request.settings->server.home_folder;
  if (request.path == "/welcome" && !home.empty()) request.path = "/" + home;
}

}  // namespace

void MapRequest(const Server& server, RequestContext& request) {
  request.doc_dir = request.settings->site_root;
  request.document_root.clear();
  request.follow_links = false;
  MapDocument(request);
  ChooseStartPage(server, request);
  request.folder = ResolvePath(server, request);
}

}  // namespace qh
