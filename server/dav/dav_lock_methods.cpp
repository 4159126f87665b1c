// LOCK and UNLOCK.
#include "common/records/records.h"
#include "common/support/utf8.h"
#include "server/dav/dav_bodies.h"
#include "server/dav/dav_files.h"
#include "server/dav/dav_if.h"
#include "server/dav/dav_propfind.h"
#include "server/dav/dav_reply.h"
#include "server/dav/dav_service.h"

namespace qh {

namespace {

// The body of a LOCK answer: a prop element whose lockdiscovery holds only this one lock's
// activelock.
std::string LockDiscovery(const DavLock& lock) {
  return std::string(kXmlDeclaration) + "<D:prop xmlns:D=\"DAV:\"><D:lockdiscovery>" + ActiveLockXml(lock) +
         "</D:lockdiscovery></D:prop>\n";
}

// "<token>" as a Lock-Token line gives it.
std::string Unbracketed(std::string text) {
  // Takes the text between the first '<' and the last '>', so "<abc>" gives "abc". With no
  // brackets, or with '>' before '<', the result is empty, which Unlock answers with 400.
  const size_t open = text.find('<'), close = text.rfind('>');
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  return text.substr(open + 1, close - open - 1);
}

}  // namespace

// A refresh renews a lock named in the If header. Otherwise a new lock is made, creating an empty
// file when the name does not exist yet.
Reply DavService::Lock(Call& call) {
  const Request& http = call.http;
  if (call.target.IsTop()) return Refuse(call, 403);
  const auto asked = ReadLockRequest(http.body);
  if (!asked) return Refuse(call, 400);
  const std::string key = call.target.Key();
  const long seconds = LockTable::TimeoutFrom(http.timeout);
  if (asked->refresh) {
    const auto lists = ParseIfHeader(http.if_conditions);
    if (!lists) return Refuse(call, 400);
    // The first submitted token whose lock covers this key is renewed. When no token does, the
    // answer is 412.
    for (const std::string& token : SubmittedTokens(*lists))
      if (const DavLock* lock = locks_.Refresh(token, key, seconds))
        return DavReply(http.version, 200, {}, LockDiscovery(*lock));
    return DavError(http.version, 412, "<D:lock-token-matches-request-uri/>");
  }
  // A missing Depth or "infinity" in any case gives a depth-infinity lock, and "0" gives depth
  // zero. Anything else, such as "1", is answered 400.
  const bool infinite = http.depth.empty() || SameText(http.depth, "infinity");
  if (!infinite && http.depth != "0") return Refuse(call, 400);
  const auto existing = StatConfined(call.target.Path());
  if (!existing) {
    // Locking a name that is not there yet makes an empty file of it.
    const auto parent = StatConfined(call.target.Parent().Path());
    if (!parent || !S_ISDIR(parent->st_mode)) return Refuse(call, 409);
    if (!IsValidUtf8(call.target.names.back())) return Refuse(call, 400);
  }
  // With no guarding locks, only the If header is checked here; locks that stand in the way are
  // left to LockTable::Add, which leads to 423.
  if (auto refusal = CheckConditions(call, {})) return std::move(*refusal);
  DavLock wanted;
  wanted.resource = key;
  wanted.href = call.target.Href(existing && S_ISDIR(existing->st_mode));
  wanted.infinite = infinite;
  wanted.exclusive = asked->exclusive;
  wanted.owner = asked->owner;
  wanted.timeout_seconds = seconds;
  const DavLock* added = locks_.Add(std::move(wanted));
  if (!added) return DavError(http.version, 423, "<D:no-conflicting-lock/>");
  // A copy, because Remove below erases the table entry that the pointer refers to.
  const DavLock lock = *added;
  if (!existing) {
    PartialFile empty;
    if (!empty.Create(PlaceOf(call.target.Path())) || !empty.Commit()) {
      // Without the file, the lock would name nothing, so it is taken back before answering 409.
      locks_.Remove(lock.token, key);
      return Refuse(call, 409);
    }
    // Drops dead properties still stored under this key, since the resource is new.
    properties_.ForgetTree(key);
  }
  return DavReply(http.version, existing ? 200 : 201, "Lock-Token: <" + lock.token + ">\r\n", LockDiscovery(lock));
}

// 204 when a lock with the token covers the target. The top, or no such lock, gives 409.
Reply DavService::Unlock(Call& call) {
  const std::string token = Unbracketed(call.http.lock_token);
  if (token.empty()) return Refuse(call, 400);
  if (call.target.IsTop() || !locks_.Remove(token, call.target.Key()))
    return DavError(call.http.version, 409, "<D:lock-token-matches-request-uri/>");
  return Refuse(call, 204);
}

}  // namespace qh
