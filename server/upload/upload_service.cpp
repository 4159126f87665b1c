/*
 * Serves the tus upload endpoints under /~u/. Admit runs before a body is read: for PATCH it
 * checks the upload, its owner, the offset and the room left, then registers a PieceWriter in
 * writing_ and gives the session a sink that appends each piece to the partial file. Answer runs
 * after the body and dispatches by method; Piece finds the writer in writing_. The partial file's
 * size on disk is the upload's offset throughout.
 */
#include "server/upload/upload_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>

#include "common/records/records.h"
#include "server/access/request_origin.h"
#include "server/folders/viewer.h"
#include "server/http/url.h"
#include "server/server.h"
#include "server/upload/tus_headers.h"
#include "server/upload/upload_place.h"
#include "server/upload/upload_store.h"
#include "server/upload/upload_target.h"

namespace qh {

// A PATCH's piece on its way into the partial file. Owned by the connection
// reading the body: when it drops, what was written stays and the upload is
// free to go on from another connection.
struct PieceWriter {
  // Opened for appending, so each write lands at the end of the partial file.
  FileHandle file;
  std::uint64_t received = 0;
  // The errno of the first failure; once it is set, Take refuses every later piece without
  // writing.
  int error = 0;

  bool Take(std::string_view piece) {
    while (!piece.empty() && error == 0) {
      const ssize_t n = ::write(file.get(), piece.data(), piece.size());
      // An interrupted write is retried; a write of zero bytes is treated as EIO so the loop
      // cannot spin.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : EIO;
        break;
      }
      received += static_cast<std::uint64_t>(n);
      piece.remove_prefix(static_cast<std::size_t>(n));
    }
    return error == 0;
  }
};

namespace {

constexpr std::string_view kPrefix = "/~u/";
constexpr std::string_view kPieceType = "application/offset+octet-stream";

std::string IdOf(const Request& request) { return request.path.substr(kPrefix.size()); }

Reply WrongVersion(const Request& request) {
  return UploadAnswer(request, 412, "This server speaks tus 1.0.0 only.", "Tus-Version: 1.0.0\r\n");
}

// What a failed write means to the client.
int StatusOfError(int error) {
  // Out of space, over quota or over the file size limit becomes 507 Insufficient Storage; any
  // other error, including none, becomes 500.
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) return 507;
  return 500;
}

std::optional<std::uint64_t> PartialSize(int folder_fd, const std::string& id) {
  struct stat st {};
  if (::fstatat(folder_fd, PartialNameOf(id).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

RequestContext ContextOf(Server& server, const Request& request) {
  RequestContext context = RequestContext::Borrowing(request);
  context.settings = server.settings();
  context.language = server.languages().Site();
  return context;
}

// The upload the request names, if it is the user's own; its folder resolved
// again with his current rights. A refusal otherwise.
struct OpenUpload {
  UploadRecord record;
  UploadTarget target;
};
std::optional<Reply> FindUpload(Server& server, RequestContext& context, OpenUpload& open) {
  const Request& http = context.http;
  if (http.user_name.empty()) return Reply::Refuse(Reply::Refusal::kNotAuthorised, http.path);
  auto record = LoadUpload(IdOf(http));
  // Another user's upload is no more known than one that never was.
  if (!record || !SameText(record->user, http.user_name))
    return UploadAnswer(http, 404, "There is no such upload; it may have been finished, cancelled or swept.");
  open.record = std::move(*record);
  // The folder is resolved from the stored address with the user's current rights, so losing the
  // right to upload stops an upload that is already under way.
  return ResolveUploadTarget(server, context, open.record.address, open.target);
}

}  // namespace

UploadService::UploadService(Server& server) : server_(server) {}

UploadService::~UploadService() = default;

bool UploadService::Serves(const Request& request) { return request.path.starts_with(kPrefix); }

Admission UploadService::Admit(const Request& request) {
  Admission admission;
  const std::string& method = request.method;
  // OPTIONS and HEAD change nothing, so only the other methods must come from the site's own
  // pages.
  if (method != "OPTIONS" && method != "HEAD" && ComesFromAnotherSite(request)) {
    admission.refusal = UploadAnswer(request, 403, "Uploads come only from this site's own pages.");
    return admission;
  }
  if (method == "PATCH") return AdmitPiece(request);
  // Only PATCH gets a body sink, so any other method that carries a body is refused at admission.
  if (request.HasBody()) admission.refusal = UploadAnswer(request, 400, "Only PATCH carries a file's bytes.");
  return admission;
}

Reply UploadService::Answer(const Request& request, RequestContext& context) {
  Reply reply = Reply::Refuse(Reply::Refusal::kServerError);
  try {
    const std::string& method = request.method;
    const bool names_upload = IsUploadId(IdOf(request));
    const bool known = method == "OPTIONS" || (method == "POST" && request.path == kPrefix) ||
                       (names_upload && (method == "HEAD" || method == "PATCH" || method == "DELETE"));
    if (!known)
      reply = UploadAnswer(request, 405, "Not a method of uploads here.",
                           "Allow: OPTIONS, POST, HEAD, PATCH, DELETE\r\n");
    else if (method == "OPTIONS")
      reply = Options(request);
    else if (request.tus_resumable != "1.0.0")
      reply = WrongVersion(request);
    else if (method == "POST")
      reply = Create(context);
    else if (method == "HEAD")
      reply = Offset(context);
    else if (method == "PATCH")
      reply = Piece(context);
    else
      reply = Terminate(context);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qhservice: %s %s: %s\n", request.method.c_str(), request.path.c_str(), e.what());
  }
  // Every PATCH ends here, whether answered or thrown, so its entry goes and the next PATCH for
  // the upload can be admitted.
  if (request.method == "PATCH") writing_.erase(IdOf(request));
  context.Log(std::to_string(reply.Status()));
  return reply;
}

Reply UploadService::Options(const Request& request) const {
  return UploadAnswer(request, 204, {},
                      "Tus-Version: 1.0.0\r\nTus-Extension: creation,termination\r\nTus-Max-Size: " +
                          std::to_string(kLargestFile) + "\r\n");
}

std::uint64_t UploadService::QuotaBytes() const {
  const auto mib = ReadCount(server_.settings()->Server("uploadquota", std::to_string(kDefaultQuotaMiB)));
  // The setting is in MiB: 10240 becomes 10240 << 20 = 10737418240 bytes; an unreadable setting
  // falls back to the default, and 0 means no quota.
  return mib ? *mib << 20 : kDefaultQuotaMiB << 20;
}

Reply UploadService::Create(RequestContext& context) {
  const Request& http = context.http;
  bool present = false;
  const auto name = MetadataValue(http.upload_metadata, "filename", present);
  const auto address = MetadataValue(http.upload_metadata, "folder", present);
  bool replace = false;
  MetadataValue(http.upload_metadata, "replace", replace);
  const auto length = ReadCount(http.upload_length);
  if (!name || !address || !length)
    return UploadAnswer(http, 400, "An upload needs Upload-Length and the metadata filename and folder.");
  UploadTarget target;
  if (auto refusal = ResolveUploadTarget(server_, context, *address, target)) return std::move(*refusal);
  if (!IsUploadName(*name)) return UploadAnswer(http, 400, "That name cannot be a file's name here.");
  if (*length > kLargestFile) return UploadAnswer(http, 413, "The file is larger than this server takes.");
  // Stale uploads are swept first so that abandoned ones no longer count against the quota below.
  SweepStale();
  const std::uint64_t quota = QuotaBytes();
  std::uint64_t used = UploadedBytes(http.user_name);
  for (const StoredUpload& stored : StoredUploads())
    if (SameText(stored.record.user, http.user_name)) used += stored.record.length;
  if (quota != 0 && used + *length > quota)
    return UploadAnswer(http, 413, "The file would pass your upload quota of " + std::to_string(quota >> 20) +
                                       " MiB (" + std::to_string(used >> 20) + " MiB used).");
  UploadRecord record{NewUploadId(), http.user_name, *address, *name, *length, replace,
                      target.folder->root(), target.folder->Full().substr(target.folder->root().size())};
  const FileHandle partial(::openat(target.held.get(), PartialNameOf(record.id).c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!partial) return UploadAnswer(http, StatusOfError(errno), "The folder cannot take a new file.");
  // The partial file exists before the record is saved; if saving fails it is removed, so no file
  // is left without a record.
  if (!SaveUpload(record)) {
    ::unlinkat(target.held.get(), PartialNameOf(record.id).c_str(), 0);
    return UploadAnswer(http, 500, "The upload could not be recorded.");
  }
  return UploadAnswer(http, 201, {}, "Location: " + std::string(kPrefix) + record.id + "\r\n" + OffsetLine(0));
}

Reply UploadService::Offset(RequestContext& context) {
  OpenUpload open;
  if (auto refusal = FindUpload(server_, context, open)) return std::move(*refusal);
  const auto size = PartialSize(open.target.held.get(), open.record.id);
  if (!size) return UploadAnswer(context.http, 404, {});
  return UploadAnswer(context.http, 200, {},
                      OffsetLine(*size) + "Upload-Length: " + std::to_string(open.record.length) + "\r\n");
}

Admission UploadService::AdmitPiece(const Request& request) {
  Admission admission;
  RequestContext context = ContextOf(server_, request);
  OpenUpload open;
  auto refuse = [&](Reply reply) {
    admission.refusal = std::move(reply);
    return std::move(admission);
  };
  if (request.tus_resumable != "1.0.0")
    return refuse(WrongVersion(request));
  if (!IsUploadId(IdOf(request))) return refuse(UploadAnswer(request, 404, "There is no such upload."));
  if (auto refusal = FindUpload(server_, context, open)) return refuse(std::move(*refusal));
  if (!SameText(request.content_type, kPieceType))
    return refuse(UploadAnswer(request, 415, "A piece is sent as application/offset+octet-stream."));
  const auto offset = ReadCount(request.upload_offset);
  if (!offset) return refuse(UploadAnswer(request, 400, "A piece needs its Upload-Offset."));
  // Entries whose session has let go of its writer are dropped first, so a dropped connection does
  // not block the upload.
  std::erase_if(writing_, [](const auto& entry) { return entry.second.expired(); });
  // A live writer means another connection's PATCH is still sending, and two appenders would
  // interleave bytes.
  if (writing_.contains(open.record.id))
    return refuse(UploadAnswer(request, 423, "Another connection is sending this upload's pieces."));
  auto writer = std::make_shared<PieceWriter>();
  writer->file = FileHandle(::openat(open.target.held.get(), PartialNameOf(open.record.id).c_str(),
                                     O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!writer->file || ::fstat(writer->file.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return refuse(UploadAnswer(request, 404, "The upload's partial file is gone."));
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // A client resumes only from what has arrived; with 409 the current offset is sent so that it
  // can go on from there.
  if (*offset != size)
    return refuse(UploadAnswer(request, 409, "The piece does not start where the upload stands.", OffsetLine(size)));
  // Bytes still wanted: with length 100 and 40 arrived, room is 60; min keeps room at 0 if the
  // file is already past the length.
  const std::uint64_t room = open.record.length - std::min(size, open.record.length);
  // A declared Content-Length over room is refused at once; other framings are held to body_limit
  // below.
  if (request.framing == BodyFraming::kLength && request.content_length > room)
    return refuse(UploadAnswer(request, 413, "The piece goes past the upload's length."));
  // The record's time is renewed so that the sweep leaves alone an upload that is being written.
  TouchUpload(open.record.id);
  writing_[open.record.id] = writer;
  admission.body_limit = room;
  // The sink holds its own shared_ptr, so the writer lives as long as the session keeps the sink,
  // while writing_ holds it only weakly.
  admission.body_sink = [writer](std::string_view piece) { return writer->Take(piece); };
  return admission;
}

Reply UploadService::Piece(RequestContext& context) {
  const Request& http = context.http;
  const auto found = writing_.find(IdOf(http));
  const auto writer = found == writing_.end() ? nullptr : found->second.lock();
  OpenUpload open;
  if (!writer) return UploadAnswer(http, 500, "The piece was lost.");
  if (auto refusal = FindUpload(server_, context, open)) return std::move(*refusal);
  const int held = open.target.held.get();
  const auto size = PartialSize(held, open.record.id);
  // A failed write or a vanished partial file closes the connection; the offset is sent when it is
  // known.
  if (writer->error != 0 || !size) {
    Reply reply = UploadAnswer(http, StatusOfError(writer->error), "The piece could not be written.",
                               size ? OffsetLine(*size) : std::string());
    reply.close = true;
    return reply;
  }
  // Until the file reaches its declared length, the piece is only acknowledged with the new
  // offset.
  if (*size < open.record.length) return UploadAnswer(http, 204, {}, OffsetLine(*size));
  if (::fsync(writer->file.get()) != 0) return UploadAnswer(http, StatusOfError(errno), "The file could not be saved.");
  const auto placed = PlaceUpload(held, PartialNameOf(open.record.id), open.record.name, open.record.replace);
  if (!placed) return UploadAnswer(http, StatusOfError(errno), "The file could not be given its name.");
  // The record goes and the ledger grows only after the file has its name, so a failed placement
  // leaves the record in place.
  ForgetUpload(open.record.id);
  AddUploadedBytes(open.record.user, open.record.length);
  MakeThumbnailsAhead(server_, context);
  // Upload-Name carries the name actually taken, URL-encoded, which may be a numbered one such as
  // "a (2).txt".
  return UploadAnswer(http, 204, {}, OffsetLine(*size) + "Upload-Name: " + UrlEncode(*placed) + "\r\n");
}

Reply UploadService::Terminate(RequestContext& context) {
  OpenUpload open;
  if (auto refusal = FindUpload(server_, context, open)) return std::move(*refusal);
  ::unlinkat(open.target.held.get(), PartialNameOf(open.record.id).c_str(), 0);
  ForgetUpload(open.record.id);
  return UploadAnswer(context.http, 204, {});
}

void UploadService::SweepStale() {
  const auto days = ReadCount(server_.settings()->Server("uploadkeepdays", std::to_string(kDefaultKeepDays)));
  // Days become seconds: the default 7 gives 7 * 24 * 3600 = 604800.
  const std::int64_t keep = static_cast<std::int64_t>(days.value_or(kDefaultKeepDays)) * 24 * 3600;
  for (const StoredUpload& stored : StoredUploads()) {
    if (stored.idle_seconds < keep) continue;
    const auto writing = writing_.find(stored.record.id);
    // An upload whose body is still arriving is kept, however idle its record looks.
    if (writing != writing_.end() && !writing->second.expired()) continue;
    // The partial file lies where the record says; its name is ours alone.
    if (const auto folder = ConfinedPath::Make(stored.record.root, stored.record.below)) {
      std::string leaf;
      if (const auto partial = folder->Join(PartialNameOf(stored.record.id))) {
        const FileHandle parent = partial->OpenParent(leaf);
        if (parent) ::unlinkat(parent.get(), leaf.c_str(), 0);
      }
    }
    // The record is forgotten even when its stored place no longer yields a path to the partial
    // file.
    ForgetUpload(stored.record.id);
  }
}

}  // namespace qh
