// COPY and MOVE, within the published folders under /dav/.
#include <cerrno>

#include "common/records/records.h"
#include "common/support/utf8.h"
#include "server/dav/dav_files.h"
#include "server/dav/dav_reply.h"
#include "server/dav/dav_service.h"

namespace qh {

namespace {

// Maps an errno to a reply status: a full disk or quota gives 507, permission errors or a
// read-only file system give 403, and anything else gives 500.
int StatusOf(int error) {
  if (error == ENOSPC || error == EDQUOT) return 507;
  if (error == EACCES || error == EPERM || error == EROFS) return 403;
  return 500;
}

// The host a Destination names, when it names one ("http://host:port/...").
std::string_view DestinationHost(std::string_view destination) {
  const size_t scheme = destination.find("://");
  if (scheme == std::string_view::npos) return {};
  const std::string_view rest = destination.substr(scheme + 3);
  return rest.substr(0, rest.find('/'));
}

}  // namespace

Reply DavService::CopyOrMove(Call& call, bool move) {
  const Request& http = call.http;
  // COPY of /dav/ itself is refused; a folder root may be copied but not moved, and a copy needs
  // only the read right at the source.
  if (call.target.IsTop() || (move && call.target.IsFolderRoot())) return Refuse(call, 403);
  if (move && !call.rights.write) return NoWriteRight(call);
  if (http.destination.empty()) return Refuse(call, 400);
  const std::string_view host = DestinationHost(http.destination);
  // Another server's address is no business of this one.
  if (!host.empty() && !SameText(host, http.host)) return Refuse(call, 502);
  if (!IsDavAddress(AddressPath(http.destination))) return Refuse(call, 502);
  const auto destination = TargetOfAddress(call, http.destination);
  if (!destination) return Refuse(call, 409);
  if (destination->IsTop() || destination->IsFolderRoot()) return Refuse(call, 403);
  if (!IsValidUtf8(destination->names.back())) return Refuse(call, 400);
  // The user's rights where the copy lands.
  const bool may_write_there = destination->folder == call.target.folder
                                  ? call.rights.write
                                  : RightsFor(server_, http, *destination).write;
  if (!may_write_there) return NoWriteRight(call);

  const auto source = StatConfined(call.target.Path());
  if (!source) return Reply::Refuse(Reply::Refusal::kNotFound, http.path);
  const std::string from = call.target.Key(), to = destination->Key();
  // COPY or MOVE is refused with 403 when either key lies within the other per KeyWithin, e.g.
  // copying a folder into itself.
  if (KeyWithin(to, from) || KeyWithin(from, to)) return Refuse(call, 403);
  const bool collection = S_ISDIR(source->st_mode);
  const bool infinite = http.depth.empty() || SameText(http.depth, "infinity");
  // A missing Depth means infinity. A collection COPY with Depth 0 creates only an empty folder; a
  // collection MOVE needs infinity; any other depth gives 400.
  if (collection && !infinite && (move || http.depth != "0")) return Refuse(call, 400);
  const auto parent = StatConfined(destination->Parent().Path());
  if (!parent || !S_ISDIR(parent->st_mode)) return Refuse(call, 409);
  const bool existed = StatConfined(destination->Path()).has_value();
  // Overwrite "F" with an existing destination gives 412; apart from that, only "T", "F" or no
  // header are accepted.
  if (existed && SameText(http.overwrite, "F")) return Refuse(call, 412);
  if (!http.overwrite.empty() && !SameText(http.overwrite, "F") && !SameText(http.overwrite, "T"))
    return Refuse(call, 400);

  // The locks on the destination, and for a move also those on the source, must all be satisfied
  // by the request's conditions.
  std::vector<DavLock> guarding = locks_.GuardingName(to);
  if (move)
    for (DavLock& lock : locks_.GuardingName(from)) guarding.push_back(std::move(lock));
  if (auto refusal = CheckConditions(call, guarding)) return std::move(*refusal);

  const NamePlace from_place = PlaceOf(call.target.Path());
  const NamePlace to_place = PlaceOf(destination->Path());
  if (!from_place || !to_place) return Refuse(call, 409);
  // An existing destination, file or folder, is removed whole before the copy or rename.
  if (existed)
    if (const int error = RemoveName(to_place)) return Refuse(call, StatusOf(error));
  int error = 0;
  if (move)
    error = MoveName(from_place, to_place);
  else if (collection && !infinite)
    error = ::mkdirat(to_place.folder.get(), to_place.leaf.c_str(), 0777) == 0 ? 0 : errno;
  else
    error = CopyName(from_place, to_place);
  if (error) return Refuse(call, StatusOf(error));
  // Dead properties follow the tree: a move carries them across and forgets the source's locks,
  // and a copy duplicates them.
  if (move) {
    properties_.MoveTree(from, to);
    locks_.ForgetTree(from);
  } else {
    properties_.CopyTree(from, to);
  }
  // The success status also goes through Refuse: 204 when something was replaced, 201 when the
  // name is new.
  return Refuse(call, existed ? 204 : 201);
}

}  // namespace qh
