/*
 * Makes a share link from a signed-in user's request. The given address is cut down to its site
 * path. The expiry choice becomes a lifetime. The address is then replayed as a GET by the same
 * user through the normal mapping and access check. The first path segment must name a published
 * folder, and the rest must resolve inside it to a folder or a packed file. Only a hash of the new
 * token and a short id are stored. The token itself is returned once, for display.
 */
#include "server/share/share_make.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "common/access/password.h"
#include "common/records/records.h"
#include "common/support/record_clock.h"
#include "server/access/access_check.h"
#include "server/folders/confined_path.h"
#include "server/request_mapping.h"
#include "server/http/url.h"
#include "server/server.h"
#include "server/share/share_store.h"
#include "server/zip/folder_entries.h"

namespace qh {

namespace {

// Seconds in an hour; the other lifetimes are multiples of it.
constexpr std::time_t kHour = 3600;

// Seconds a link lives; -1 for a choice not offered, 0 for never.
std::time_t Lifetime(const std::string& choice, bool admin) {
  if (choice == "1h") return kHour;
  if (choice == "1d") return 24 * kHour;
  if (choice == "1w") return 7 * 24 * kHour;
  if (choice == "30d") return 30 * 24 * kHour;
  // Only an administrator may choose "never"; for anyone else it falls through to -1.
  if (choice == "never" && admin) return 0;
  return -1;
}

// True when the user may read the probe's address, as a GET of it with his credentials.
bool MayRead(Server& server, RequestContext& probe) {
  const AccessDecision access = CheckRequestAccess(server, probe);
  // The address must be allowed, map to a folder record and not be a plugin folder.
  return access.allowed && !access.folder_record.empty() && access.folder_kind != FolderKind::kPlugin;
}

// The user's own request turned into a GET of address.
RequestContext ProbeFor(const Server& server, const RequestContext& request, const std::string& address) {
  // A copy of the user's request, so the probe keeps the same credentials, host and security.
  Request probe = request.http;
  probe.method = "GET";
  probe.path = UrlEncode(address);
  // Query and body are cleared so that only the address is checked.
  probe.query.clear();
  probe.body.clear();
  RequestContext context(std::move(probe));
  context.settings = request.settings;
  context.language = request.language;
  // Fills in the probe's mapping, which MayRead and MakeShare then read.
  MapRequest(server, context);
  return context;
}

// An album's page address stands for its folder.
std::string WithoutPageName(std::string rest) {
  const std::size_t slash = rest.rfind('/');
  const std::string leaf = rest.substr(slash == std::string::npos ? 0 : slash + 1);
  // "2024/plist.1.html" becomes "2024", "a/index.html" becomes "a", and a bare "index.html"
  // becomes "".
  if (leaf.starts_with("plist.") || leaf == "index.html") rest.resize(slash == std::string::npos ? 0 : slash + 1);
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  return rest;
}

// The path of an address pasted whole from the browser's address bar.
std::string SitePath(std::string address) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!address.starts_with(scheme)) continue;
    const std::size_t slash = address.find('/', scheme.size());
    address = slash == std::string::npos ? "/" : address.substr(slash);
  }
  return address.substr(0, address.find_first_of("?#"));
}

}  // namespace

MadeShare MakeShare(Server& server, const RequestContext& request, const ShareRequest& given, bool admin) {
  ShareRequest asked = given;
  asked.address = SitePath(asked.address);
  const std::time_t lifetime = Lifetime(asked.expires, admin);
  // The expiry is checked before the address, so a bad choice is reported first.
  if (lifetime < 0) return {"", "Choose how long the link lasts."};
  if (asked.address.empty() || asked.address.front() != '/') return {"", "Give the address of a folder or file, such as /photos/2024/."};
  RequestContext probe = ProbeFor(server, request, asked.address);
  if (!MayRead(server, probe)) return {"", "You may not share that address."};
  // The first segment names the published folder; the rest is below it.
  const std::string& path = probe.path();
  // For "/photos/2024", name is "photos" and rest is "2024"; for "/photos" rest is empty.
  const std::size_t slash = path.find('/', 1);
  const std::string name = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  const VirtualFolder* folder = request.settings->tables->folders.Find(name);
  // An unknown folder gets the same message as an address the user may not read.
  if (!folder) return {"", "You may not share that address."};
  const std::string rest = WithoutPageName(slash == std::string::npos ? std::string() : path.substr(slash + 1));
  // Whether links may lead outside the folder follows the folder's own setting.
  const auto place = ConfinedPath::Make(folder->Root(), rest,
                                        folder->follow_links ? LinkPolicy::kLeadAnywhere : LinkPolicy::kStayInside);
  FileHandle opened = place ? place->Open(O_RDONLY | O_NONBLOCK) : FileHandle();
  struct stat info{};
  // Only a folder, or a regular file whose leaf IsPackedName accepts, may be shared.
  if (!opened || ::fstat(opened.get(), &info) != 0 || !(S_ISDIR(info.st_mode) || S_ISREG(info.st_mode)) ||
      (S_ISREG(info.st_mode) && !zip::IsPackedName(place->Leaf())))
    return {"", "There is no such folder or file."};
  const std::time_t now = CurrentTime();
  Share share;
  const std::string token = MakeShareToken();
  // The store keeps only the token's hash; the plain token exists only in the return value.
  share.hash = ShareTokenHash(token);
  share.short_id = ShortShareId(share.hash);
  share.owner = request.http.user_name;
  share.folder = folder->name;
  share.path = rest;
  share.is_folder = S_ISDIR(info.st_mode);
  share.created = now;
  // 0 marks a link that never expires.
  share.expires = lifetime ? now + lifetime : 0;
  if (!asked.password.empty()) share.password = HashPassword(asked.password);
  std::vector<Share> shares = LoadShares(now);
  shares.push_back(std::move(share));
  // If saving fails, no token is given back, so the user never sees a link that was not stored.
  if (!SaveShares(shares)) return {"", "The link could not be saved."};
  return {token, ""};
}

}  // namespace qh
