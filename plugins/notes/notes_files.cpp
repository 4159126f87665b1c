// Stored files: serving them, thumbnails of stored pictures, and uploads.
#include <unistd.h>

#include <vector>

#include "common/files/app_path.h"
#include "common/html/multipart.h"
#include "common/records/record_file.h"
#include "common/image/thumbnail.h"
#include "plugins/notes/notes_commands.h"
#include "plugins/notes/notes_quota.h"
#include "plugins/notes/notes_store.h"

namespace qh::notes {

namespace {

constexpr size_t kSuffixLength = 8;  // ".xix.jpg", ".x32.jpg", ".x64.jpg"

// The non-empty segments of the path after its first one (/mobilemsg/).
std::vector<std::string> StoreSegments(std::string_view path) {
  std::vector<std::string> segments;
  size_t pos = 0;
  while (pos < path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    if (end > pos) segments.emplace_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  if (!segments.empty()) segments.erase(segments.begin());
  return segments;
}

// True when the missing file at path is a thumbnail that its picture can be
// made into. Never a thumbnail of a thumbnail: each request would store one
// more file.
bool ThumbnailCanBeMade(const std::string& path) {
  if (ThumbnailWidthFor(ExtractFileName(path), false) == 0) return false;
  const std::string source = path.substr(0, path.size() - kSuffixLength);
  return !IsThumbnailName(ExtractFileName(source)) && FileExists(source);
}

// The upload's size within the single-file bound and both quotas.
bool FitsQuota(const NotesRequest& request, const std::string& user, int64_t size) {
  if (size > request.max_upload) return false;
  const UploadUse use = MeasureUploads(request.program_folder, user);
  return use.user + size <= request.user_quota && use.total + size <= request.total_quota;
}

}  // namespace

void AnswerStoredFile(CallState& state) {
  const std::vector<std::string> segments = StoreSegments(state.request.path);
  if (segments.empty() || segments.size() > 2) return AnswerNotFound(state.answer);
  const std::string folder_argument = segments.size() == 2 ? segments[0] : std::string();
  const auto folder = ResolveFolder(folder_argument, state.caller, state.request.program_folder);
  if (!folder || !CanRead(*folder, state.caller, state.request)) return AnswerNotFound(state.answer);
  const auto path = FileInFolder(*folder, segments.back());
  if (!path) return AnswerNotFound(state.answer);
  if (!FileExists(*path)) {
    if (!ThumbnailCanBeMade(*path)) return AnswerNotFound(state.answer);
    // Named as the document: the host makes it from the picture, off the
    // request thread, and keeps the smallest size beside the picture.
    state.answer.document_path = *path;
    state.answer.status = QH_SEND_DOC;
    return;
  }
  // The file as it is spelled on disk, so the mark is cleared on the file served.
  const std::string file = ResolveCase(*path);
  ClearUnreadMark(file);
  state.answer.document_path = file;
  state.answer.status = QH_SEND_DOC;
}

bool SaveUpload(CallState& state) {
  const NotesRequest& request = state.request;
  // Files come from signed-in users only: a file can be anything, and each one
  // is charged to someone's quota.
  if (!state.caller.signed_in) {
    AnswerNotAuthorised(state.answer);
    return false;
  }
  std::vector<FormPart> parts;
  if (!ParseMultipart(request.posted, BoundaryFromBody(request.posted), parts)) {
    AnswerError(request, state.answer, "400 Bad Request");
    return false;
  }
  const FormPart* cancel = FindFormPart(parts, "cancel");
  if (cancel && !cancel->content.empty()) return true;
  const FormPart* send_to = FindFormPart(parts, "sendto");
  const FormPart* upload = FindFormPart(parts, "uploadpic");
  const auto folder = TargetFolder(send_to ? send_to->content : std::string(), request);
  const std::string name = upload ? UploadFileName(upload->file_name) : std::string();
  if (!folder || !CanPostTo(*folder, state.caller, request) || !upload || name.empty()) {
    AnswerNotFound(state.answer);
    return false;
  }
  if (!FitsQuota(request, state.caller.name, static_cast<int64_t>(upload->content.size()))) {
    AnswerError(request, state.answer, "413 Payload Too Large");
    return false;
  }
  const std::string stored = StoreUpload(folder->path, name, upload->content);
  try {
    RecordUpload(request.program_folder, state.caller.name, folder->name + "/" + stored);
  } catch (...) {
    // An upload nobody is charged for would escape the quota: it goes again.
    ::unlink((folder->path + stored).c_str());
    throw;
  }
  return true;
}

}  // namespace qh::notes
