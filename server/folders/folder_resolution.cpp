#include "server/folders/folder_resolution.h"

#include <fcntl.h>

#include "common/files/app_path.h"
#include "common/records/record_file.h"
#include "common/records/records.h"
#include "server/folders/confined_path.h"
#include "server/folders/spelling_on_disk.h"
#include "server/folders/document_path.h"
#include "server/http/url.h"
#include "server/server.h"

namespace qh {

namespace {

const char* const kDefaultIndexNames[] = {"index.htm", "Index.html", "default.html",
                                          "default.htm"};

struct Segments {
  std::string segment;  // the first path segment
  std::string rest;     // what follows it, cleaned; empty when it would climb out
  bool unsafe = false;  // the rest held a ".." segment after decoding
};

Segments SplitPath(const std::string& path) {
  std::string decoded = UrlDecodePath(path.size() > 1 ? path.substr(1) : std::string());
  if (decoded.find('/') == std::string::npos) decoded += '/';
  Segments out;
  size_t slash = decoded.find('/');
  out.segment = decoded.substr(0, slash);
  // The rest was decoded twice by now: clean it again and refuse what climbs out.
  std::string joined = JoinInside("", CleanPath(decoded.substr(slash + 1)));
  if (joined.empty()) {
    out.unsafe = true;
    return out;
  }
  out.rest = joined.substr(1);
  return out;
}

// True when rest names a file inside the folder under its link policy: a
// name whose link leads out is as good as none.
bool ExistsInside(const VirtualFolder& folder, const std::string& rest) {
  const LinkPolicy links = folder.follow_links ? LinkPolicy::kLeadAnywhere : LinkPolicy::kStayInside;
  const std::optional<ConfinedPath> path = ConfinedPath::Make(folder.Root(), rest, links);
  return path && path->Open(O_PATH);
}

// The first of the default document and the default index names that exists
// in the folder sub (empty, or ending in '/') of the published folder; the
// last name tried when none does.
std::string DefaultDocumentIn(const RequestContext& request, const VirtualFolder& folder, const std::string& sub) {
  std::string rest = sub + request.settings->default_doc;
  if (ExistsInside(folder, rest)) return rest;
  for (const char* name : kDefaultIndexNames) {
    rest = sub + name;
    if (ExistsInside(folder, rest)) break;
  }
  return rest;
}

std::string VirtualFolderRest(const RequestContext& request, const VirtualFolder& folder,
                              std::string rest) {
  // A sub-folder of a web folder (/pub/sub/) answers its default document as
  // the folder itself does, so that links into sub-folders work.
  if (!rest.empty()) {
    if (folder.kind == FolderKind::kPlain && rest.back() == '/')
      return DefaultDocumentIn(request, folder, rest);
    return rest;
  }
  if (!folder.index.empty()) return folder.index;
  if (folder.kind != FolderKind::kPlain) return request.settings->default_doc;
  return DefaultDocumentIn(request, folder, "");
}

}  // namespace

namespace {

// "usr" and "usrm" belong to the requesting user: a rest without "-" gets
// "-" and the user name appended to Path; one with "-" must name that user.
bool ClaimUserFolder(const RequestContext& request, const std::string& rest, MappedPath& mapped) {
  size_t dash = rest.find('-');
  if (dash == std::string::npos) {
    mapped.path += "-" + request.http.user_name;
    return true;
  }
  std::string named = AsciiLower(rest.substr(dash + 1));
  std::string user = AsciiLower(request.http.user_name);
  // "page-bob.htt" names bob as much as "stat.htt-bob" does.
  return !user.empty() && (named == user || named.rfind(user + ".", 0) == 0);
}

// The record of a plug-in's settings that guards the rest, or empty.
std::string PluginRule(const RecordTable& settings, const std::string& rest) {
  const std::string folder = ExtractFilePath(rest);
  // Records without a link (the library's own, the profiles) guard no page:
  // the plug-in's start address ("/rooms/") falls to the security profile.
  for (const std::string& record : settings)
    if (FindText(record, "{link=") != std::string::npos && NormalizeSeparators(GetField(record, "link")) == rest)
      return record;
  for (const std::string& record : settings) {
    std::string link = NormalizeSeparators(GetField(record, "link"));
    if (!folder.empty() && (link == folder || link + "/" == folder)) return record;
  }
  return FindRecord(settings, "profile", "security");
}

// A home folder publishes its files at the site root: its rule guards them there too.
AccessRule HomeFolderRule(const RequestContext& request, const MappedDocument& document) {
  const std::string& home = request.settings->server.home_folder;
  if (home.empty() || document.file.rfind(request.settings->site_root, 0) != 0) return {};
  const VirtualFolder* folder = request.settings->tables->folders.Find(home);
  return folder ? folder->rule : AccessRule::FromRecord("");
}

std::string StyleDocument(const Server& server, const RequestContext& request, const std::string& rest) {
  std::string document = StyleFile(request.settings->style, rest);
  if (FileExists(document)) return document;
  return StyleFile(server.StyleValue("parent", "name", "default"), rest);
}

}  // namespace

Resolution ResolvePath(const Server& server, const RequestContext& request, MappedPath& mapped) {
  Resolution result;
  Segments parts = SplitPath(mapped.path);
  const std::string& app = ProgramFolder();
  const std::string& seg = parts.segment;
  const std::string& rest = parts.rest;
  // A built-in folder asked for as a folder answers its default document.
  const std::string file = rest.empty() ? request.settings->default_doc : rest;
  if (!seg.empty()) {
    if (const VirtualFolder* folder = request.settings->tables->folders.Find(seg)) {
      result.rule = folder->record;
      result.access = folder->rule;
      result.folder_kind = folder->kind;
      std::string name = VirtualFolderRest(request, *folder, rest);
      // Stored names are matched without regard to case, inside the folder,
      // as ExpandAppPath does, but a name of the exact case wins, and a name
      // that is not there (a thumbnail still to make) keeps the case it was
      // asked with: "Case.jpg" and "case.jpg" are two pictures with a
      // thumbnail each.
      const std::string directory = folder->Root();
      const LinkPolicy links = folder->follow_links ? LinkPolicy::kLeadAnywhere : LinkPolicy::kStayInside;
      mapped.document = MappedDocument::At(SpellingOnDisk(directory, ConfinedFile(directory, name), links),
                                           directory, folder->follow_links);
    }
  }
  if (SameText(seg, "cmd")) {
    result.access = AccessRule::OnlyGroup("admin");
    mapped.document = MappedDocument::At(ConfinedFile(app + "cmd/", file));
  }
  if (SameText(seg, "usr") || SameText(seg, "usrm")) {
    if (!ClaimUserFolder(request, rest, mapped)) {
      result.refused = true;
      return result;
    }
    const bool mobile = SameText(seg, "usrm");
    const std::string folder = app + (mobile ? "plugins/mobile/" : "usr/");
    result.access = AccessRule::OnlyUser(request.http.user_name);
    mapped.document = MappedDocument::At(ConfinedFile(folder, file));
  }
  if (const PluginFolder* plugin = seg.empty() ? nullptr : server.plugins().Find(seg)) {
    result.rule = PluginRule(plugin->settings, rest);
    result.access = AccessRule::FromRecord(result.rule);
    // The mobile pages are also reached as /usrm/: the same files, the same rule.
    if (SameText(seg, "mobile")) result.access = AccessRule::OnlyUser(request.http.user_name);
    result.folder_kind = FolderKind::kPlugin;
    mapped.document = MappedDocument::At(
        SpellingOnDisk(plugin->path, ConfinedFile(plugin->path, rest), LinkPolicy::kStayInside), plugin->path);
  }
  if (SameText(seg, "msg")) result.access = AccessRule::OnlyUser(request.http.user_name);
  if (SameText(seg, "styles")) mapped.document = MappedDocument::At(StyleDocument(server, request, file));
  if (SameText(seg, "appwww")) mapped.document = MappedDocument::At(ConfinedFile(app + "www/", file));
  if (SameText(seg, "faces")) mapped.document = MappedDocument::At(ConfinedFile(app + "faces/", file));
  if (!result.access.guards) result.access = HomeFolderRule(request, mapped.document);
  // A path that tried to leave its folder names no file to serve.
  if (parts.unsafe) mapped.document.file.clear();
  return result;
}

}  // namespace qh
