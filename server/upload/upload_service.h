// Uploads from the browser, resumable: the tus 1.0 core protocol with its
// creation and termination extensions, at /~u/.
//   POST /~u/            Upload-Length, Upload-Metadata "filename <b64>,folder
//                        <b64>[,replace]" -> 201, Location: /~u/<id>
//   HEAD /~u/<id>        -> Upload-Offset (what has arrived), Upload-Length
//   PATCH /~u/<id>       Upload-Offset (must equal what has arrived, else 409
//                        with the current offset), application/offset+octet-stream
//                        -> 204 with the new Upload-Offset; the last piece
//                        places the file and names it in Upload-Name
//   DELETE /~u/<id>      -> 204, the partial file removed
//   OPTIONS /~u/         -> what the server offers
// Pieces are written to the partial file as they arrive (the session's body
// sink), so a connection that drops keeps what came; the browser asks HEAD
// and goes on from there. Only the user who made an upload can see it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "server/http/handler.h"
#include "server/request_context.h"

namespace qh {

class Server;
struct PieceWriter;

class UploadService {
 public:
  static constexpr std::uint64_t kLargestFile = 64ULL << 30;
  // Per user, when the settings name none ({uploadquota=<MiB>} in serverconf;
  // 0 for none).
  static constexpr std::uint64_t kDefaultQuotaMiB = 10 * 1024;
  // A partial file unused this long is removed ({uploadkeepdays=} in serverconf).
  static constexpr long kDefaultKeepDays = 7;

  explicit UploadService(Server& server);
  ~UploadService();

  static bool Serves(const Request& request);
  Admission Admit(const Request& request);
  Reply Answer(const Request& request, RequestContext& context);

 private:
  Reply Options(const Request& request) const;
  Reply Create(RequestContext& context);
  Reply Offset(RequestContext& context);
  Reply Piece(RequestContext& context);
  Reply Terminate(RequestContext& context);
  Admission AdmitPiece(const Request& request);
  // Removes the partial files and records unused for longer than the settings keep them.
  void SweepStale();
  std::uint64_t QuotaBytes() const;

  Server& server_;
  // PATCHes whose bodies are arriving, by upload id; the session owns each.
  std::map<std::string, std::weak_ptr<PieceWriter>> writing_;
};

}  // namespace qh
