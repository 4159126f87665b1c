/*
 * Handles the download side of published folders: recognising a request for a folder's archive,
 * answering it, and building the links and the choose page that lead to it. AsksForFolderDownload
 * only inspects the request. AnswerFolderDownload then resolves the folder through ConfinedPath
 * and either serves the choose page or streams a ZipStream fed by FolderEntries. The choose page's
 * form submits back to the same address with download=zip and one file= pair per ticked box.
 * QueryValues then turns those pairs into the chosen names.
 */
#include "server/zip/folder_download.h"

#include <fcntl.h>

#include "common/html/html_address.h"
#include "common/html/html_escape.h"
#include "common/records/records.h"
#include "server/http/url.h"
#include "server/server.h"
#include "server/zip/folder_entries.h"
#include "server/zip/zip_stream.h"

namespace qh {

namespace {

constexpr std::string_view kZipType = "application/zip";

}  // namespace

// An empty leaf falls back to the root's last part after trailing slashes are trimmed. For
// example, "/srv/music//" gives "music", while "/" leaves nothing and so becomes "folder".
std::string FolderLeafName(const ConfinedPath& folder) {
  std::string leaf = folder.Leaf();
  if (leaf.empty()) {
    std::string root = folder.root();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    leaf = root.substr(root.rfind('/') + 1);
  }
  return leaf.empty() ? std::string("folder") : leaf;
}

namespace {

// These are the bytes kept in the quoted plain filename; quotes, backslashes, percent signs and
// semicolons are replaced as well.
bool IsHeaderSafeAscii(unsigned char c) {
  return c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '%' && c != ';';
}

// These are the bytes written as they are in filename*; every other byte is percent-encoded.
bool IsAttrChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// The save dialog's name: plain ASCII for old clients (other bytes as '_'),
// the UTF-8 name in filename* (RFC 6266) for the rest.
std::string DispositionLine(std::string_view name) {
  std::string ascii;
  // For example, "café.zip" gives "caf__.zip" in filename, since é is two UTF-8 bytes, and its two
  // bytes are percent-encoded in filename*.
  for (unsigned char c : name) ascii.push_back(IsHeaderSafeAscii(c) ? static_cast<char>(c) : '_');
  return "Content-Disposition: attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" +
         PercentEncode(name, IsAttrChar) + "\r\n";
}

// The folder the request's address names, inside its virtual folder.
std::optional<ConfinedPath> RequestFolder(const RequestContext& request) {
  const std::string& root = request.document().Root();
  // The result is empty when Below refuses the folder; the caller then answers not found.
  return ConfinedPath::Below(root, request.document().folder,
                             request.document().links());
}

}  // namespace

// Names are compared raw and undecoded, and a pair without '=' is skipped. For example,
// "file=a&x&file=b%20c" gives "a" and "b c".
std::vector<std::string> QueryValues(std::string_view query, std::string_view name) {
  std::vector<std::string> values;
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == name)
      values.push_back(UrlDecodeForm(pair.substr(equals + 1)));
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return values;
}

bool AsksForFolderDownload(const RequestContext& request) {
  // Requests with no folder record, and plug-in folders, are left to other routes.
  if (request.access.folder_record.empty() || request.access.folder_kind == FolderKind::kPlugin) return false;
  if (request.path().empty() || request.path().back() != '/') return false;
  const std::vector<std::string> asked = QueryValues(request.params, "download");
  // Exactly one download value is accepted; a repeated download pair does not count as a download
  // request.
  return asked.size() == 1 && (asked[0] == "zip" || asked[0] == "choose");
}

Reply FolderArchiveReply(const ConfinedPath& folder, std::string_view archive_name,
                         std::vector<std::string> chosen, const Request& http) {
  auto entries = std::make_unique<zip::FolderEntries>(folder, std::move(chosen));
  Reply reply = Reply::Stream(std::make_unique<zip::ZipStream>(std::move(entries)),
                              ContentType::Constant(kZipType),
                              DispositionLine(std::string(archive_name) + ".zip"));
  // An HTTP/1.0 client learns where the archive ends from the connection's end.
  reply.close = !http.IsHttp11();
  return reply;
}

RouteOutcome AnswerFolderDownload(RequestContext& request) {
  const auto folder = RequestFolder(request);
  // The folder must open as a directory before any reply is chosen. The handle is dropped here,
  // and FolderEntries opens the folder again.
  if (!folder || !folder->Open(O_RDONLY | O_DIRECTORY)) return RouteOutcome::kNotFound;
  if (QueryValue(request.params, "download") == "choose") {
    // An empty query_extra here means the form sends only download=zip and the ticked names.
    request.AnswerPage(ChooseFilesPage(*folder, FolderLeafName(*folder), request.path(), ""));
  } else {
    // Repeated file= values become the chosen names; when there are none, the whole tree is
    // packed.
    request.Answer(FolderArchiveReply(*folder, FolderLeafName(*folder), QueryValues(request.params, "file"),
                                      request.http));
    request.Log("200");
  }
  return RouteOutcome::kReplySet;
}

std::string DownloadAllLinks(std::string_view address, std::string_view query_extra) {
  const std::string base = EscapeAddress(std::string(address));
  // The extra pairs are HTML-escaped only, because they are already query text.
  const std::string extra = HtmlEscape(query_extra);
  return "<p class=\"qh-download\"><a href=\"" + base + "?download=zip" + extra +
         "\" download>Download all</a> &middot; <a href=\"" + base + "?download=choose" + extra +
         "\">Choose files&hellip;</a></p>\r\n";
}

std::string DownloadAllLine(const RequestContext& request, std::string_view address) {
  // Only the exact value "yes" turns the line on.
  if (request.settings->Server("folderdownloads") != "yes") return {};
  // A share link, when added below, is inserted just before the closing </p> so it stays in the
  // same paragraph.
  std::string line = DownloadAllLinks(address, "");
  // A signed-in reader may share what he reads.
  if (!request.access.user_record.empty())
    line.insert(line.rfind("</p>"), " &middot; <a href=\"/~s/mine?path=" +
                                        EscapeQueryValue(std::string(address)) + "\">Share&hellip;</a>");
  return line;
}

std::string ChooseFilesPage(const ConfinedPath& folder, std::string_view title,
                            std::string_view address, std::string_view query_extra) {
  std::string page =
      "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
      HtmlEscape(title) +
      "</title><style>body{font-family:sans-serif;margin:1em}label{display:block;padding:.4em 0;"
      "border-bottom:1px solid #ddd;word-break:break-all}button{font-size:1em;padding:.5em 1em;margin-top:1em}"
      "</style></head><body><h1>" +
      HtmlEscape(title) + "</h1><form method=\"get\" action=\"" + EscapeAddress(std::string(address)) +
      "\"><input type=\"hidden\" name=\"download\" value=\"zip\">";
  // Hidden fields carry what every address of the page needs (a share's token).
  for (std::string_view extra = query_extra; !extra.empty();) {
    // Each pair after the first keeps its leading '&' after remove_prefix(end), and this drops it.
    // For example, "&t=ab&x=1" yields t=ab and then x=1.
    if (extra.front() == '&') extra.remove_prefix(1);
    const std::size_t end = extra.find('&');
    const std::string_view pair = extra.substr(0, end);
    const std::size_t equals = pair.find('=');
    // A pair without '=' adds no hidden field.
    if (equals != std::string_view::npos)
      page += "<input type=\"hidden\" name=\"" + HtmlEscape(UrlDecodeForm(pair.substr(0, equals))) +
              "\" value=\"" + HtmlEscape(UrlDecodeForm(pair.substr(equals + 1))) + "\">";
    if (end == std::string_view::npos) break;
    extra.remove_prefix(end);
  }
  // Only the top level is listed. A subfolder appears with a trailing '/', and if ticked it brings
  // its whole tree into the archive.
  zip::FolderEntries listing(folder, {}, zip::FolderEntries::Depth::kTopOnly);
  zip::SourceEntry entry;
  while (listing.Next(entry)) {
    page += "<label><input type=\"checkbox\" name=\"file\" value=\"" + HtmlEscape(entry.name) + "\"> " +
            HtmlEscape(entry.name) + (entry.folder ? "/" : "") + "</label>";
  }
  // The form is closed here, after one checkbox for each name the listing gave.
  return page + "<button type=\"submit\">Download chosen files</button></form></body></html>\r\n";
}

}  // namespace qh
