#include "server/folders/viewer.h"

#include "common/files/app_path.h"
#include "common/image/thumbnail.h"
#include "common/records/records.h"
#include "server/folders/mobile_folder_page.h"
#include "server/folders/viewer_list.h"
#include "server/folders/viewer_popups.h"
#include "server/http/url.h"
#include "server/folders/scan_cache.h"
#include "server/folders/thumbnail_store.h"

namespace qh {

namespace {

constexpr std::string_view kFirstPage = "plist.0-10";

// The folder's own address stands for its first page. Path names the folder
// ("/photos/", or "/photos" without the slash) or its "index.html".
std::string FirstPageAddress(const std::string& path) {
  if (!path.empty() && path.back() == '/') return path + std::string(kFirstPage);
  const size_t slash = path.rfind('/');
  if (AsciiLower(path.substr(slash + 1)) == "index.html")
    return path.substr(0, slash + 1) + std::string(kFirstPage);
  return path + "/" + std::string(kFirstPage);
}

// A Document that names a folder (its path ends in '/') is the folder's index
// as much as its "index.html" is.
bool NamesFolderIndex(const std::string& document, const std::string& lower_name) {
  return lower_name == "index.html" || document.back() == '/';
}

// The page of a viewed folder that the request names, and its address: a
// folder's index is its first page, and the log names that page.
struct ViewedPage {
  std::string name;     // lower case
  std::string address;
};

ViewedPage ViewedPageOf(RequestContext& request) {
  const std::string name = AsciiLower(ExtractFileName(request.document().file));
  if (!NamesFolderIndex(request.document().file, name)) return {name, request.path()};
  ViewedPage page{std::string(kFirstPage), FirstPageAddress(request.path())};
  request.log_address = page.address;
  return page;
}

// The thumbnail with the name as asked. The folder resolution matches names
// without regard to case and may have found the thumbnail of a picture whose
// name differs only in case.
std::string AskedThumbnail(const RequestContext& request) {
  const std::string asked = ExtractFileName(request.path());
  if (!SameText(asked, ExtractFileName(request.document().file))) return request.document().file;
  return ExtractFilePath(request.document().file) + asked;
}

// True when Document is a file to send as it is. A thumbnail's name is
// matched by the thumbnail rule (one per picture, whatever the case of its
// twins): Document becomes the file found, or the name to make it under.
bool ExistingDocument(RequestContext& request) {
  const MappedDocument& document = request.document();
  if (ThumbnailWidthFor(ExtractFileName(document.file), true) == 0) return FileExists(document.file);
  const std::string asked = AskedThumbnail(request);
  const std::string found = FindThumbnailFile(document.Root(), asked, document.links());
  request.ChooseDocument(document.WithFile(found.empty() ? asked : found));
  return !found.empty();
}

}  // namespace

RouteOutcome AnswerFolderViewer(Server& server, RequestContext& request) {
  // The resolution clears Document for a path that tried to leave its folder.
  if (request.document().file.empty()) return RouteOutcome::kSendDocument;
  const ViewedPage page = ViewedPageOf(request);
  const std::string edit = QueryValue(request.params, "edit");
  if (edit == "play") {
    SendPlayerPage(server, request, page.address);
    return RouteOutcome::kReplySet;
  }
  if (!edit.empty()) return SendTitlePage(server, request, edit, page.address);
  if (page.name.starts_with("plist.")) {
    SendFolderPage(server, request, page.address, page.name, SharedScanCache());
    MakeThumbnailsAhead(server, request);
    return RouteOutcome::kReplySet;
  }
  if (!ExistingDocument(request)) return AnswerThumbnail(server, request);
  return RouteOutcome::kSendDocument;
}

RouteOutcome AnswerMobileFolderViewer(Server& server, RequestContext& request) {
  if (request.document().file.empty()) return RouteOutcome::kSendDocument;
  const ViewedPage page = ViewedPageOf(request);
  if (page.name.starts_with("plist.")) {
    SendMobileFolderPage(server, request, page.address, page.name);
    return RouteOutcome::kReplySet;
  }
  if (!ExistingDocument(request)) return AnswerThumbnail(server, request);
  return RouteOutcome::kSendDocument;
}

}  // namespace qh
