// What the wizard writes to settings/virtual.db.txt: one record per published
// folder, keyed by its name, with the access fields of the level chosen.
#pragma once

#include <string>
#include <vector>

#include "setup/core/site_admin.h"

namespace qh {
class TAutoPublish;
}

namespace qh::setup {

// The folder types: 1 album, 2 library, 3 folder, 4 music.
enum class FolderType { Album = 1, Library = 2, Folder = 3, Music = 4 };
// "album", "library", "folder" or "music".
std::string TypeWord(FolderType type);

// The access fields of a level of the access dialog (0 Family Only,
// 1 Family and Friends, 2 Public).
struct Access {
  std::string groups;
  std::string def;  // the `default` field: "allow" or "deny"
};
Access AccessForLevel(int level);

// One folder to publish.
struct VirtualFolder {
  std::string name;       // the `virtual` field: the folder's address below the site root
  std::string directory;  // the folder on disk
  Access access;
  FolderType type = FolderType::Album;
  std::string index;      // the page shown for the folder; empty for the default
  bool with_index = false;  // detected content writes the index field, even empty
};

// The record line: {virtual}{directory}{groups}{users=}{default}{type}, and
// {index} for detected content. Values are cleaned of what would end a field.
std::string VirtualFolderRecord(const VirtualFolder& folder);

// The server's own folders keep their names: a detected folder whose name
// followed by "." occurs in "usr.cmd." gets " (" + type word + ")" appended.
std::string ProtectedName(const std::string& name, FolderType type);

// The last component of a path ("" for "/").
std::string LastComponent(const std::string& path);
// The folder of a file, ending with '/'.
std::string FolderOfFile(const std::string& path);

// Puts the record in place of the first one with the same `virtual` value, or
// appends it, and saves it at once, by the route of setup/core/site_admin.h.
// Not ok when the folder has no name or the change was not saved; the text
// then says why.
SiteChangeResult PutVirtualFolder(const std::string& program_folder, const VirtualFolder& folder);

// The detected folders of the finder's five result lists, in the order they are
// published: libraries, albums, music, web sites, web pages; names protected.
std::vector<VirtualFolder> DetectedFolders(const TAutoPublish& finder);

}  // namespace qh::setup
