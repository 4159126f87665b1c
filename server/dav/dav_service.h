// WebDAV (RFC 4918, classes 1 and 2) on the published folders, at
// /dav/<folder>/. A path of its own leaves every other address of the site
// answering as before; the site keeps /dav/ when it has a folder of that name.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/dav/dav_access.h"
#include "server/dav/dav_locks.h"
#include "server/dav/dav_properties.h"
#include "server/dav/dav_target.h"
#include "server/http/handler.h"
#include "server/request_context.h"

namespace qh {

class Server;
struct DavUpload;

class DavService {
 public:
  // The XML of PROPFIND, PROPPATCH and LOCK is small; a PUT's file goes to
  // disk as it arrives, up to this.
  static constexpr std::uint64_t kXmlBodyLimit = 1 << 20;
  static constexpr std::uint64_t kFileBodyLimit = 64ULL << 30;

  explicit DavService(Server& server);
  ~DavService();

  // True when the request is WebDAV's: its path is /dav or below, and the
  // site has no folder or file of that name.
  bool Serves(const Request& request) const;
  // The admission of a request that Serves: refused at once when the user
  // may not, and a PUT's file opened to take the body as it arrives.
  Admission Admit(const Request& request);
  // The answer to request (the one admitted), read through its context; the
  // request-log status is set on the context.
  Reply Answer(const Request& request, RequestContext& context);

 private:
  // What every method works on: the request, its target and the user's rights.
  struct Call {
    const Request& http;
    DavTarget target;
    DavRights rights;
    SettingsSnapshot settings;  // keeps the target's folder alive
  };

  std::optional<Reply> Open(const Request& request, Call& call);
  Reply Dispatch(Call& call);
  Reply Refuse(const Call& call, int status) const;
  // 401 for a visitor who could sign in, 403 for a user without the right.
  Reply NoWriteRight(const Call& call) const;

  Reply Options(Call& call);
  Reply Get(Call& call);
  Reply Propfind(Call& call);
  Reply Proppatch(Call& call);
  Reply Mkcol(Call& call);
  Reply Delete(Call& call);
  Reply Put(Call& call);
  Reply CopyOrMove(Call& call, bool move);
  Reply Lock(Call& call);
  Reply Unlock(Call& call);

  Admission AdmitPut(Call& call);
  // The If header and the locks guarding the resources a write touches; an
  // answer (400, 412, 423) when they do not let it go on.
  std::optional<Reply> CheckConditions(const Call& call, const std::vector<DavLock>& guarding);
  // The lock tokens and entity tags an If header is evaluated against.
  bool HoldsToken(const Call& call, const std::string& resource, const std::string& token);
  std::string ETagFor(const Call& call, const std::string& resource);
  // The target an address of an If or Destination line names, in this server's /dav/.
  std::optional<DavTarget> TargetOfAddress(const Call& call, const std::string& address) const;

  Server& server_;
  LockTable locks_;
  DeadProperties properties_;
  // PUTs whose bodies are arriving, by their request; the session owns each.
  std::map<const Request*, std::weak_ptr<DavUpload>> uploads_;
};

}  // namespace qh
