#include "server/folders/document_path.h"

#include <fcntl.h>

#include <cerrno>

#include "common/files/app_path.h"
#include "common/records/records.h"
#include "server/folders/confined_path.h"
#include "server/http/file_answer.h"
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

namespace {

// O_NONBLOCK keeps a FIFO planted in a folder from stalling the server.
constexpr int kDocumentFlags = O_RDONLY | O_NONBLOCK;

const std::string& DocumentFolder(const RequestContext& request) {
  return request.document().Root();
}

LinkPolicy LinksOf(const RequestContext& request) {
  return request.document().links();
}

// The folder held open since the last load that root names, the site root
// or a published folder's, while the name still leads to it; nullptr for
// any other.
const HeldFolder* HeldRootOf(const RequestContext& request, const std::string& root) {
  if (!request.settings) return nullptr;
  const Settings& settings = *request.settings;
  const HeldFolder* held = settings.site_root_held && settings.site_root_held->Names(root)
                               ? settings.site_root_held.get()
                               : settings.tables->folders.HeldRoot(root);
  if (!held) return nullptr;
  if (held->StillNamed()) return held;
  // Its files may no longer be what their names lead to.
  held->kept_files().Clear();
  return nullptr;
}

// The document beneath its held folder in the spelling given: the file kept
// open since an earlier request when there is one, else opened, and kept
// when no link lies on its way.
FileHandle OpenExactBeneathHeld(const HeldFolder& held, const ConfinedPath& path) {
  const std::string relative = path.Relative();
  KeptFiles& kept = held.kept_files();
  if (FileHandle file = kept.Find(held.fd(), relative)) return file;
  FileHandle file = path.OpenLinklessIn(held.fd(), kDocumentFlags);
  if (file) return kept.Keep(held.fd(), path.segments(), relative, std::move(file));
  // A link on the way, or a kernel that cannot tell: opened as ever.
  if (errno == ELOOP || errno == ENOSYS || errno == EXDEV) return path.OpenExactIn(held.fd(), kDocumentFlags);
  return file;
}

bool StillOpened(const RequestContext& request) {
  const RequestContext::OpenedDocument& opened = request.opened_document;
  return opened.file && opened.name == request.document().file && opened.root == DocumentFolder(request) &&
         opened.follow_links == request.document().follow_links;
}

// The document opened, and the held folder it was opened beneath (nullptr
// when none was).
struct OpenedBeneath {
  FileHandle file;
  const HeldFolder* held = nullptr;
};

OpenedBeneath OpenDocumentBeneath(RequestContext& request) {
  const std::string& root = DocumentFolder(request);
  if (StillOpened(request)) return {std::move(request.opened_document.file), request.opened_document.held};
  request.opened_document = {};
  if (std::optional<ConfinedPath> path = ConfinedPath::Below(root, request.document().file, LinksOf(request))) {
    const HeldFolder* held = HeldRootOf(request, root);
    return {held ? path->OpenIn(held->fd(), kDocumentFlags) : path->Open(kDocumentFlags), held};
  }
  // A document that a page put elsewhere: inside its own folder.
  const std::string& file = request.document().file;
  if (auto path = ConfinedPath::Below(ExtractFilePath(file), file, LinksOf(request)))
    return {path->Open(kDocumentFlags), nullptr};
  errno = ENOENT;
  return {};
}

}  // namespace

bool OpenDocumentInside(RequestContext& request) {
  request.opened_document = {};
  if (request.document().follow_links) return true;
  const std::string& root = DocumentFolder(request);
  const std::optional<ConfinedPath> path = ConfinedPath::Below(root, request.document().file);
  if (!path) return request.DocumentStaysInside();
  FileHandle file;
  const HeldFolder* held = HeldRootOf(request, root);
  if (held) {
    file = OpenExactBeneathHeld(*held, *path);
  } else {
    const FileHandle root_fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened holds nothing that leads out.
    if (!root_fd) return true;
    file = path->OpenExactIn(root_fd.get(), kDocumentFlags);
  }
  if (!file) return errno != EXDEV && errno != ELOOP;
  request.opened_document = {request.document().file, root, request.document().follow_links, std::move(file), held};
  return true;
}

FileHandle OpenDocumentFile(RequestContext& request) { return OpenDocumentBeneath(request).file; }

// A file opened beneath a held folder that no upload place lies in or holds
// cannot be an upload: its links stayed inside the folder. Any other is
// judged by its name, its links resolved.
std::optional<Reply> DocumentFileReply(RequestContext& request, const UploadRoots& uploads) {
  OpenedBeneath opened = OpenDocumentBeneath(request);
  const MappedDocument& document = request.document();
  const bool confined_apart = opened.held && !document.follow_links && !uploads.Touches(opened.held->real());
  std::optional<Reply> reply = FileReplyFor(std::move(opened.file), document.file, document.force_download);
  if (reply && reply->kind == Reply::Kind::kFile) reply->inert = !confined_apart && uploads.Holds(document.file);
  return reply;
}

}  // namespace qh
