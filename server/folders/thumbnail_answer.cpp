// The thumbnail answer of the folder viewer (declared in folder_viewer.h).
#include <string>

#include "common/files/app_path.h"
#include "common/records/record_file.h"
#include "common/image/thumbnail.h"
#include "server/folders/viewer.h"

namespace qh {

namespace {

constexpr size_t kSuffixLength = 8;  // ".xix.jpg", ".x32.jpg", ".x64.jpg"
constexpr int kStoredWidth = 100;    // the ".xix.jpg" size, kept beside the picture

}  // namespace

void AnswerThumbnail(TServer& /*server*/, RequestContext& request, RouteOutcome& flag) {
  const std::string& document = request.Document;
  const int width = ThumbnailWidthFor(ExtractFileName(document), true);
  if (width == 0 || FileExists(document)) return;
  const std::string source = ResolveCase(document.substr(0, document.size() - kSuffixLength));
  // Thumbnails are made of pictures, never of thumbnails: each such request
  // would otherwise store one more file beside the picture, without end.
  if (ThumbnailWidthFor(ExtractFileName(source), true) != 0) return;
  // Neither the picture read nor the thumbnail written may lie behind a link
  // that leads out of the folder.
  if (!request.PathStaysInside(source) || !request.DocumentStaysInside()) return;
  std::string jpeg;
  if (!MakeThumbnail(jpeg, source, width, -1)) return;
  flag = RouteOutcome::kReplySet;
  if (width == kStoredWidth) {
    // A folder that cannot be written only costs making it again next time.
    WriteFileAtomically(document, jpeg);
  } else {
    request.Log("200");
  }
  request.Answer(Reply::CachedPage(std::move(jpeg), "image/jpeg"));
}

}  // namespace qh
