#include "server/folders/document_path.h"

#include <fcntl.h>

#include <cerrno>

#include "common/files/app_path.h"
#include "common/records/records.h"
#include "server/folders/confined_path.h"
#include "server/http/url.h"

namespace qh {

namespace {

// Repeatedly deletes the first occurrence (all but its first keep characters).
// A deletion can only create a new occurrence that starts a few characters
// earlier, so the search resumes there instead of at the start.
void DeleteEvery(std::string& path, std::string_view what, size_t keep) {
  size_t pos = 0;
  while ((pos = path.find(what, pos)) != std::string::npos) {
    path.erase(pos + keep, what.size() - keep);
    pos = pos >= what.size() ? pos - what.size() : 0;
  }
}

}  // namespace

bool HasParentSegment(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (path.substr(start, end == std::string_view::npos ? path.npos : end - start) == "..")
      return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}
std::string CleanPath(std::string_view decoded_path) {
  std::string path(decoded_path);
  for (char& c : path)
    if (c == '\\') c = '/';
  DeleteEvery(path, "//", 1);
  DeleteEvery(path, "../", 0);
  DeleteEvery(path, "./", 0);
  return path;
}

std::string JoinInside(std::string_view folder, std::string_view sub_path) {
  std::string rel = CleanPath(UrlDecodePath(sub_path));
  if (HasParentSegment(rel)) return {};
  std::string out(folder);
  if (!out.empty() && out.back() == '/' && !rel.empty() && rel.front() == '/') out.pop_back();
  if (rel.empty() || rel.front() != '/') {
    if (out.empty() || out.back() != '/') out += '/';
  }
  out += rel;
  return out;
}

void MapDocument(RequestContext& request) {
  request.path = CleanPath(UrlDecodePath(request.path));
  std::string path = request.path;
  if (path.empty() || path.back() == '/') path += request.default_doc;
  request.document = JoinInside(request.doc_dir, path);
  request.force_download = false;
}

FileHandle OpenDocumentFile(const RequestContext& request) {
  const std::string& root = request.document_root.empty() ? request.doc_dir : request.document_root;
  const LinkPolicy links = request.follow_links ? LinkPolicy::kLeadAnywhere : LinkPolicy::kStayInside;
  std::optional<ConfinedPath> path = ConfinedPath::Below(root, request.document, links);
  if (!path) path = ConfinedPath::Below(ExtractFilePath(request.document), request.document, links);
  if (!path) {
    errno = ENOENT;
    return {};
  }
  // O_NONBLOCK keeps a FIFO planted in a folder from stalling the server.
  return path->Open(O_RDONLY | O_NONBLOCK);
}

}  // namespace qh
