/*
 * Builds and stores virtual folder records. VirtualFolderRecord turns a VirtualFolder into a
 * record line. PutVirtualFolder writes that line either into settings/virtual.db.txt, keyed by the
 * cleaned name, or through SiteAdministration. DetectedFolders turns the finder's result lists
 * into VirtualFolder values, each named by its last path component through ProtectedName, with
 * access from AccessForLevel.
 */
#include "setup/wizard/virtual_folders.h"

#include "common/records/record_file.h"
#include "common/records/records.h"
#include "setup/content/auto_publish.h"
#include "setup/core/site_admin.h"

namespace qh::setup {

std::string TypeWord(FolderType type) {
  switch (type) {
    case FolderType::Album: return "album";
    case FolderType::Library: return "library";
    case FolderType::Folder: return "folder";
    case FolderType::Music: return "music";
  }
  // Reached only for a value outside the four enumerators, such as one cast from an int; it reads
  // as album.
  return "album";
}

// Levels 0 and 1 list groups and default to deny. Every other level, negatives and values above 2
// included, gets an empty groups field and "allow".
Access AccessForLevel(int level) {
  switch (level) {
    case 0: return {"admin-family", "deny"};
    case 1: return {"admin-family-friends", "deny"};
    default: return {"", "allow"};
  }
}

std::string VirtualFolderRecord(const VirtualFolder& folder) {
  std::string record;
  SetField(record, "virtual", CleanOutsideText(folder.name));
  SetField(record, "directory", CleanOutsideText(folder.directory));
  SetField(record, "groups", folder.access.groups);
  // The users field is written on every record, always empty.
  SetField(record, "users", "");
  SetField(record, "default", folder.access.def);
  SetField(record, "type", TypeWord(folder.type));
  // with_index writes the field even when index is empty; a non-empty index is written regardless
  // of the flag.
  if (folder.with_index || !folder.index.empty())
    SetField(record, "index", CleanOutsideText(folder.index));
  return record;
}

std::string ProtectedName(const std::string& name, FolderType type) {
  // "usr" as an album becomes "usr (album)", while "photos" is kept as it is.
  if (std::string("usr.cmd.").find(name + ".") == std::string::npos) return name;
  return name + " (" + TypeWord(type) + ")";
}

std::string LastComponent(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string FolderOfFile(const std::string& path) {
  const size_t slash = path.rfind('/');
  // A path without a slash gives ""; "/x/page.htm" gives "/x/".
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

SiteChangeResult PutVirtualFolder(const std::string& program_folder, const VirtualFolder& folder) {
  const std::string name = CleanOutsideText(folder.name);
  // The name is checked after cleaning, and the cleaned name is also the key used below.
  if (name.empty() || name == "/") return {SiteChange::kNotSaved, "The folder has no name."};
  if (!WritesSettingsDirectly(program_folder))
    return SiteAdministration(program_folder).PutRecord("folders", "virtual", VirtualFolderRecord(folder));
  const std::string file = program_folder + "settings/virtual.db.txt";
  RecordTable table;
  LoadRecordList(file, table);
  PutRecord(table, "virtual", name, VirtualFolderRecord(folder));
  if (SaveRecordList(file, table)) return {};
  return {SiteChange::kNotSaved, file + " could not be written."};
}

std::vector<VirtualFolder> DetectedFolders(const TAutoPublish& finder) {
  // Detected libraries, albums and music get level 1 access; web sites and pages get level 2.
  const Access members = AccessForLevel(1);
  const Access everyone = AccessForLevel(2);
  std::vector<VirtualFolder> folders;
  auto add = [&](const std::vector<std::string>& list, const Access& access, FolderType type) {
    for (const std::string& path : list)
      folders.push_back({ProtectedName(LastComponent(path), type), path, access, type, "", true});
  };
  add(finder.Libraries, members, FolderType::Library);
  add(finder.Albums, members, FolderType::Album);
  add(finder.MusicLibraries, members, FolderType::Music);
  add(finder.WebSites, everyone, FolderType::Folder);
  for (const std::string& page : finder.WebPages) {
    const std::string file = LastComponent(page);
    // A page publishes its folder under the page's file name, with the page as index:
    // "/w/home.htm" gives name "home.htm" and directory "/w/".
    folders.push_back({ProtectedName(file, FolderType::Folder), FolderOfFile(page), everyone,
                       FolderType::Folder, file, true});
  }
  return folders;
}

}  // namespace qh::setup
