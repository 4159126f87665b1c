// PUT, MKCOL, DELETE and PROPPATCH.
#include <cerrno>

#include "common/support/utf8.h"
#include "server/dav/dav_files.h"
#include "server/dav/dav_propfind.h"
#include "server/dav/dav_reply.h"
#include "server/dav/dav_service.h"
#include "server/dav/dav_upload.h"
#include "server/dav/dav_xml.h"

namespace qh {

namespace {

// A failed write: the disk is full or the owner's quota spent, or anything else.
int StatusOfError(int error) {
  // Maps a failed write's errno to an answer: 507 for no space or quota, 409 when a directory on
  // the way is missing, 403 when writing is not allowed, and 500 for anything else.
  if (error == ENOSPC || error == EDQUOT) return 507;
  if (error == ENOENT || error == ENOTDIR) return 409;
  if (error == EACCES || error == EPERM || error == EROFS) return 403;
  return 500;
}

// New names are UTF-8, as every name the site shows.
bool TakesNewName(const DavTarget& target) {
  // A name below the folder is needed, so the folder root itself never passes.
  return !target.names.empty() && IsValidUtf8(target.names.back());
}

}  // namespace

// Runs before the body is read; every refusal comes before the file is created, so a refused PUT
// leaves no file behind.
Admission DavService::AdmitPut(Call& call) {
  Admission admission;
  auto refuse = [&](Reply reply) {
    admission.refusal = std::move(reply);
    return std::move(admission);
  };
  if (!call.rights.write) return refuse(NoWriteRight(call));
  // A PUT on the folder root names a directory (405); a name that is not UTF-8 is a bad request
  // (400).
  if (!TakesNewName(call.target)) return refuse(Refuse(call, call.target.names.empty() ? 405 : 400));
  const ConfinedPath path = call.target.Path();
  const auto existing = StatConfined(path);
  if (existing && S_ISDIR(existing->st_mode)) return refuse(Refuse(call, 405));
  const auto parent = StatConfined(call.target.Parent().Path());
  // The parent must already be a directory: a PUT never creates the missing directories on the way
  // (409).
  if (!parent || !S_ISDIR(parent->st_mode)) return refuse(Refuse(call, 409));
  if (auto refusal = CheckConditions(call, locks_.GuardingName(call.target.Key()))) return refuse(std::move(*refusal));
  // Uploads whose connections went before their answer have left only their entries.
  std::erase_if(uploads_, [](const auto& entry) { return entry.second.expired(); });
  auto upload = std::make_shared<DavUpload>();
  upload->existed = existing.has_value();
  // The file is created by the place of the target's name in its parent directory; a failed create
  // maps its errno to an answer.
  if (!upload->file.Create(PlaceOf(path))) return refuse(Refuse(call, StatusOfError(errno)));
  // Keyed by the request's address, which is how Put finds the same upload for the same request.
  uploads_[&call.http] = upload;
  admission.body_limit = kFileBodyLimit;
  // The sink holds its own reference, so the upload stays alive while the body is still being fed
  // to it.
  admission.body_sink = [upload](std::string_view piece) { return upload->Take(piece); };
  return admission;
}

Reply DavService::Put(Call& call) {
  const auto found = uploads_.find(&call.http);
  // A missing entry or an upload already gone both come out as nullptr, and the PUT is answered
  // 500.
  const auto upload = found == uploads_.end() ? nullptr : found->second.lock();
  if (!upload) return Refuse(call, 500);
  // A short body counts as a failure: with Content-Length 1000 and 600 bytes received, the answer
  // is 400 and the connection is closed. A failed write gets its own errno's status instead.
  if (upload->error != 0 || upload->received != call.http.content_length) {
    // The body was not read to its end: the connection cannot carry another request.
    Reply reply = Refuse(call, upload->error ? StatusOfError(upload->error) : 400);
    reply.close = true;
    return reply;
  }
  // Only a whole body is committed over the target; any failure before this point leaves the old
  // file in place.
  if (!upload->file.Commit()) return Refuse(call, StatusOfError(errno));
  // A new file starts without the properties a removed one of its name had.
  if (!upload->existed) properties_.ForgetTree(call.target.Key());
  // Refuse builds the success answers too: 204 when a file was replaced, 201 when it is new.
  return Refuse(call, upload->existed ? 204 : 201);
}

Reply DavService::Mkcol(Call& call) {
  // MKCOL with a body is answered 415, as the protocol allows when the body is not understood.
  if (!call.http.body.empty()) return Refuse(call, 415);
  // Anything already at the name, file or directory, makes the MKCOL fail with 405, as do the top
  // and the folder root.
  if (call.target.IsFolderRoot() || call.target.IsTop() || StatConfined(call.target.Path())) return Refuse(call, 405);
  if (!TakesNewName(call.target)) return Refuse(call, 400);
  const auto parent = StatConfined(call.target.Parent().Path());
  if (!parent || !S_ISDIR(parent->st_mode)) return Refuse(call, 409);
  if (auto refusal = CheckConditions(call, locks_.GuardingName(call.target.Key()))) return std::move(*refusal);
  const NamePlace place = PlaceOf(call.target.Path());
  // mkdirat is called relative to the parent directory's descriptor held by the place, with mode
  // 0777 as cut by the umask; a failure maps its errno.
  if (!place || ::mkdirat(place.folder.get(), place.leaf.c_str(), 0777) != 0) return Refuse(call, StatusOfError(errno));
  // Properties left under this key from a removed resource of the same name do not carry over to
  // the new directory.
  properties_.ForgetTree(call.target.Key());
  return Refuse(call, 201);
}

Reply DavService::Delete(Call& call) {
  // Neither the list of folders nor a published folder's own directory can be deleted.
  if (call.target.IsTop() || call.target.IsFolderRoot()) return Refuse(call, 403);
  const auto st = StatConfined(call.target.Path());
  if (!st) return Reply::Refuse(Reply::Refusal::kNotFound, call.http.path);
  // On a directory Depth must be absent or "infinity", so "Depth: 0" gets 400; a file's Depth is
  // not looked at.
  if (S_ISDIR(st->st_mode) && !call.http.depth.empty() && !SameText(call.http.depth, "infinity"))
    return Refuse(call, 400);
  const std::string key = call.target.Key();
  if (auto refusal = CheckConditions(call, locks_.GuardingName(key))) return std::move(*refusal);
  const NamePlace place = PlaceOf(call.target.Path());
  if (!place) return Refuse(call, StatusOfError(errno));
  if (const int error = RemoveName(place)) return Refuse(call, StatusOfError(error));
  // Locks and properties are forgotten only after the name is really gone, for the key and
  // everything below it.
  locks_.ForgetTree(key);
  properties_.ForgetTree(key);
  return Refuse(call, 204);
}

Reply DavService::Proppatch(Call& call) {
  if (call.target.IsTop()) return Refuse(call, 403);
  // The body is read before the resource is looked up, so malformed XML gets 400 even for a name
  // that does not exist.
  const auto changes = ReadProppatch(call.http.body);
  if (!changes) return Refuse(call, 400);
  if (!StatConfined(call.target.Path())) return Reply::Refuse(Reply::Refusal::kNotFound, call.http.path);
  const std::string key = call.target.Key();
  // Unlike the name-changing methods, this checks the locks that cover the resource itself.
  if (auto refusal = CheckConditions(call, locks_.Covering(key))) return std::move(*refusal);
  // The live properties are the server's: a change to one fails them all.
  bool protected_asked = false;
  // One live property among the changes sets protected_asked, and then nothing is saved at all.
  for (const PropertyChange& change : *changes) protected_asked |= IsLiveProperty(change.name);
  std::string props;
  int status = 200;
  if (protected_asked) {
    // Every change gets its own propstat: live properties 403, the rest 424, since they failed
    // only because of the others.
    for (const PropertyChange& change : *changes)
      props += "<D:propstat><D:prop>" + PropertyXml(change.name, {}) + "</D:prop><D:status>" +
               StatusLine(IsLiveProperty(change.name) ? 403 : 424) + "</D:status></D:propstat>";
  } else {
    // Change applies the whole set or none of it, so one status is reported for every name.
    switch (properties_.Change(key, *changes)) {
      case DeadProperties::Result::kSaved: status = 200; break;
      case DeadProperties::Result::kTooLarge: status = 507; break;
      case DeadProperties::Result::kNotSaved: status = 500; break;
    }
    std::string names;
    for (const PropertyChange& change : *changes) names += PropertyXml(change.name, {});
    props = "<D:propstat><D:prop>" + names + "</D:prop><D:status>" + StatusLine(status) + "</D:status></D:propstat>";
  }
  // A single response for the target; its href never ends in '/', even for a directory.
  const std::string body = std::string(kXmlDeclaration) + "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>" +
                           XmlEscape(call.target.Href(false)) + "</D:href>" + props + "</D:response></D:multistatus>\n";
  return DavReply(call.http.version, 207, {}, body);
}

}  // namespace qh
