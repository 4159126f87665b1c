/*
 * MapRequest decodes and cleans the address and names the site document for it. The start-page
 * rules may then replace the path or the document for "/" and "/welcome". The first segment is
 * resolved next, and only after that is a share token hidden, before path and document are stored
 * in the context. MapRequest is declared the context's friend, so it writes path_, document_,
 * folder_ and share_token_.
 */
#include "server/request_mapping.h"

#include "common/files/app_path.h"
#include "common/records/records.h"
#include "server/folders/confined_path.h"
#include "server/folders/document_path.h"
#include "server/folders/folder_resolution.h"
#include "server/http/url.h"
#include "server/server.h"
#include "server/share/share_visit.h"

namespace qh {

namespace {

std::string MobileProfile(const Server& server, const RequestContext& request) {
  // An xprofile in the query wins over the mobile plug-in's match on the user agent.
  std::string profile = QueryValue(request.params, "xprofile");
  if (!profile.empty()) return profile;
  return server.plugins().MobileProfileFor(request.http.user_agent);
}

// "/" answers the page for the client's kind, the first-run page once, or
// the welcome page; "/welcome" is the home folder when the site has one.
void ChooseStartPage(const Server& server, const RequestContext& request, MappedPath& mapped) {
  const std::string& app = ProgramFolder();
  if (mapped.path == "/") {
    // Both flags are needed: a client with only xhtml_mobile falls through to the branches below,
    // and one with only wml gets mindex.wml.
    if (request.wml && request.xhtml_mobile) {
      // The profile may come from the query: keep it to one plain name.
      const std::string profile = MobileProfile(server, request);
      // Only the path changes here; the document is still the site root's default document named
      // before.
      mapped.path = CleanPath("/usrm/" + (profile.empty() ? "default" : profile) + ".htt");
    } else if (request.wml) {
      mapped.document = MappedDocument::At(app + "www/mindex.wml");
    } else if (request.settings->server.first_run) {
      // The language's name comes from the settings: it names one file of lang-html/.
      const std::string language = LanguageFileName(server.LanguageName());
      mapped.document = MappedDocument::At(ConfinedFile(app + "lang-html/", language + ".firstrun.html"));
    } else if (request.settings->server.login_banner_hidden) {
      mapped.path = "/welcome";
    } else {
      mapped.document = MappedDocument::At(app + "www/index.html");
    }
    return;
  }
  const std::string& home = request.settings->server.home_folder;
  // With home_folder set to "photos", "/welcome" becomes "/photos".
  if (mapped.path == "/welcome" && !home.empty()) mapped.path = "/" + home;
}

}  // namespace

MappedDocument SiteDocument(const std::string& root, const std::string& path, const std::string& default_doc) {
  MappedDocument document;
  // A path that is empty or ends in '/' gets default_doc appended. For example, "/docs/" with
  // "index.html" names root joined with "/docs/index.html".
  document.file = JoinInside(root, path.empty() || path.back() == '/' ? path + default_doc : path);
  document.folder = root;
  return document;
}

void MapRequest(const Server& server, RequestContext& request, std::string_view address) {
  MappedPath mapped;
  mapped.path = CleanPath(UrlDecodePath(address));
  mapped.document = SiteDocument(request.settings->site_root, mapped.path, request.settings->default_doc);
  ChooseStartPage(server, request, mapped);
  // Resolution runs before the token is hidden, so it sees the full share address.
  request.folder_ = ResolvePath(server, request, mapped);
  // A context mapped again, such as a page after a post, must not keep a token from the earlier
  // mapping.
  request.share_token_.clear();
  if (std::optional<HiddenShareAddress> share = HideShareToken(mapped.path)) {
    mapped.path = std::move(share->shown);
    request.share_token_ = std::move(share->token);
  }
  request.path_ = std::move(mapped.path);
  request.document_ = std::move(mapped.document);
}

// Mapping the address exactly as the client sent it.
void MapRequest(const Server& server, RequestContext& request) { MapRequest(server, request, request.http.path); }

}  // namespace qh
