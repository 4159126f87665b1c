// The thumbnail answer of the folder viewer (declared in viewer.h).
//
// What can be decided from names and the file system is decided here, on the
// request thread; decoding, scaling and storing the 100-pixel size run on the
// server's thumbnail pool and the reply follows when the pool posts its result
// back. The folder page also asks the pool to make its folder's missing
// 100-pixel thumbnails ahead (MakeThumbnailsAhead).
#include <memory>
#include <optional>
#include <string>

#include "common/files/app_path.h"
#include "common/image/thumbnail.h"
#include "server/folders/spelling_on_disk.h"
#include "server/folders/thumbnail_pool.h"
#include "server/folders/thumbnail_store.h"
#include "server/folders/viewer.h"
#include "server/server.h"

namespace qh {

namespace {

constexpr size_t kSuffixLength = 8;  // ".xix.jpg", ".x32.jpg", ".x64.jpg"

// What the reply needs once the thumbnail is made, copied out of the request.
struct ThumbnailOrder {
  std::string source;    // the picture
  std::shared_ptr<const FileHandle> opened;  // the picture, opened inside its folder
  std::string document;  // where the 100-pixel size is stored
  int width = 0;
  std::string path;      // the request path, named by a not-found page
  bool head = false;
  bool has_404_page = false;
};

void Deliver(const ThumbnailOrder& order, std::optional<std::string> jpeg,
             const RequestContext::LateReply& done) {
  if (!jpeg) {
    // As for any document that cannot be read.
    done(Reply::Refuse(order.has_404_page ? Reply::Refusal::kNotFoundPage : Reply::Refusal::kNotFound,
                       order.path),
         order.head ? "" : "404");
    return;
  }
  // The pool has stored the 100-pixel size beside the picture; it is not logged.
  done(Reply::CachedPage(std::move(*jpeg), "image/jpeg"), order.width == kStoredThumbnailWidth ? "" : "200");
}

void Order(ThumbnailPool& pool, const ThumbnailOrder& order, RequestContext::LateReply done) {
  const std::string store = order.width == kStoredThumbnailWidth ? order.document : std::string();
  const bool queued = pool.Submit({order.source, order.width, store, order.opened}, [order, done](std::optional<std::string> jpeg) {
    Deliver(order, std::move(jpeg), done);
  });
  if (!queued) done(Reply::Refuse(Reply::Refusal::kBusy), order.width == kStoredThumbnailWidth ? "" : "503");
}

}  // namespace

RouteOutcome AnswerThumbnail(Server& server, RequestContext& request) {
  const MappedDocument& mapped = request.document();
  const std::string& document = mapped.file;
  const int width = ThumbnailWidthFor(ExtractFileName(document), true);
  if (width == 0 || !FindThumbnailFile(mapped.Root(), document, mapped.links()).empty())
    return RouteOutcome::kSendDocument;
  const std::string source =
      SpellingOnDisk(mapped.Root(), document.substr(0, document.size() - kSuffixLength), mapped.links());
  // Thumbnails are made of pictures, never of thumbnails: each such request
  // would otherwise store one more file beside the picture, without end.
  if (ThumbnailWidthFor(ExtractFileName(source), true) != 0) return RouteOutcome::kSendDocument;
  if (!IsThumbnailSource(source) || !FileExists(source)) return RouteOutcome::kSendDocument;
  // Neither the picture read nor the thumbnail written may lie behind a link
  // that leads out of the folder: the picture is opened here, confined, and
  // the pool reads that descriptor.
  if (!request.DocumentStaysInside()) return RouteOutcome::kSendDocument;
  auto opened = std::make_shared<const FileHandle>(OpenPictureInside(mapped.Root(), source, mapped.follow_links));
  if (!*opened) return RouteOutcome::kSendDocument;
  ThumbnailOrder order{source, std::move(opened), document, width, request.path(), request.http.IsHead(),
                       request.has_404_page};
  request.reply_later = [&pool = server.thumbnails(), order = std::move(order)](RequestContext::LateReply done) {
    Order(pool, order, std::move(done));
  };
  return RouteOutcome::kReplySet;
}

void MakeThumbnailsAhead(Server& server, const RequestContext& request) {
  if (!request.settings->server.thumbnails_ahead) return;
  const std::string& root = request.document().Root();
  server.thumbnails().MakeAhead({request.document().folder, root, request.document().follow_links});
}

void MakeThumbnailsAhead(Server& server, const std::string& folder) {
  if (!server.settings()->server.thumbnails_ahead) return;
  // Named as its pages will find it: letter case as on the disk.
  const std::string found = ResolveCase(folder);
  server.thumbnails().MakeAhead({found, found, false});
}

}  // namespace qh
