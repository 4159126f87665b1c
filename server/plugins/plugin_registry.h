// What the server knows of its plug-ins: the sub-folders of plugins/ with each
// one's settings.plugin.txt, read when the server starts and on every reload
// (never on a request), and the libraries loaded from them. Folder resolution,
// the folders page, the menus, the mobile start page and the plug-in calls ask
// it. Used on the request thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/records/records.h"
#include "server/plugins/plugin_host.h"

namespace qh {

// One sub-folder of plugins/ as the last scan found it.
struct PluginFolder {
  std::string name;           // the folder's name, as spelled on disk
  std::string path;           // its full name, ending in '/'
  bool has_settings = false;  // settings.plugin.txt could be read
  std::string settings_text;  // that file's bytes
  RecordTable settings;       // and its records

  // The records "<prefix>1", "<prefix>2", ... up to the first missing number.
  std::vector<std::string> Numbered(std::string_view prefix) const;
};

// One menu record ("menu1", "menu2", ...) of a plug-in's settings, with the
// name of the plug-in folder it came from.
struct PluginMenuEntry {
  std::string folder;
  std::string record;  // link, name, target and an access rule
};

class PluginRegistry {
 public:
  // Reads plugins/ under the program folder again: every sub-folder in the
  // order of the folder scan, with its settings. Loaded libraries stay.
  void Scan(const std::string& program_folder);
  // Loads the library of every folder of the last scan (see PluginHost).
  void LoadLibraries();
  void UnloadLibraries() { host_.UnloadAll(); }

  // Every sub-folder of plugins/, with settings or not.
  const std::vector<PluginFolder>& folders() const { return folders_; }
  std::vector<std::string> FolderNames() const;
  // The folder of this name (letter case ignored, as file names of the program
  // folder are) that has settings, or null: only such a folder is a plug-in's
  // for requests. Its library answers only the exact spelling (Library).
  const PluginFolder* Find(std::string_view name) const;
  // The library loaded for the folder of exactly this name, or null.
  const PluginLibrary* Library(std::string_view name) const { return host_.Find(name); }

  // The menu records of every folder, folder by folder, each in number order.
  const std::vector<PluginMenuEntry>& menus() const { return menus_; }
  // The page records ("page1", ...) of every folder, in the same order.
  const std::vector<PluginMenuEntry>& pages() const { return pages_; }
  // The mobile start page's profile for a browser: xprofile of the last
  // record of the mobile plug-in whose useragent occurs in the agent text
  // (letter case ignored); empty when none does.
  std::string MobileProfileFor(std::string_view user_agent) const;
  // The longest body a POST to the plug-in may bring: maxupload of its
  // {record=server} settings when it is a plain number, else otherwise.
  std::uint64_t BodyLimit(std::string_view name, std::uint64_t otherwise) const;

 private:
  std::vector<PluginFolder> folders_;
  std::vector<PluginMenuEntry> menus_;
  std::vector<PluginMenuEntry> pages_;
  PluginHost host_;
};

}  // namespace qh
