/*
 * Scan lists the sub-folders of plugins/ under the program folder and reads each one's
 * settings.plugin.txt into a PluginFolder. It then rebuilds the menu and page lists from the
 * records numbered in those settings. LoadLibraries passes the stored settings text to the host,
 * so it relies on an earlier Scan. MobileProfileFor and BodyLimit both look folders up through
 * Find, so they see only folders whose settings file could be read.
 */
#include "server/plugins/plugin_registry.h"

#include "common/files/file_list.h"
#include "common/files/folder_scan.h"
#include "common/records/record_file.h"
#include "server/folders/confined_path.h"

namespace qh {

namespace {

PluginFolder ReadFolder(const ConfinedPath& plugins, const std::string& name) {
  PluginFolder folder;
  folder.name = name;
  const std::optional<ConfinedPath> path = plugins.Join(name);
  // When Join refuses the name, the folder keeps only its name, with no path and has_settings
  // false, so Find never returns it.
  if (!path) return folder;
  folder.path = path->Full() + "/";
  // The raw text is kept whole for LoadLibraries, which hands it to the host; settings holds the
  // split records used for lookups.
  folder.has_settings = ReadWholeFile(folder.path + "settings.plugin.txt", folder.settings_text);
  if (folder.has_settings) folder.settings = SplitRecordLines(folder.settings_text);
  return folder;
}

void AddNumbered(const std::vector<PluginFolder>& folders, std::string_view prefix,
                 std::vector<PluginMenuEntry>& out) {
  // Clearing first makes each scan replace the earlier list instead of adding to it.
  out.clear();
  for (const PluginFolder& folder : folders)
    for (std::string& record : folder.Numbered(prefix)) out.push_back({folder.name, std::move(record)});
}

}  // namespace

std::vector<std::string> PluginFolder::Numbered(std::string_view prefix) const {
  std::vector<std::string> records;
  // Counting stops at the first number whose record is empty. With menu1, menu2 and menu4 present,
  // only two records come back, because the gap hides every later one.
  for (int k = 1;; ++k) {
    std::string record = FindRecord(settings, "record", std::string(prefix) + std::to_string(k));
    if (record.empty()) break;
    records.push_back(std::move(record));
  }
  return records;
}

void PluginRegistry::Scan(const std::string& program_folder) {
  // value() throws when Join refuses "plugins", so Scan then leaves folders_ and both lists as
  // they were.
  const ConfinedPath plugins = ConfinedPath(program_folder).Join("plugins").value();
  TFileList list;
  ScanFolder(list, ".dir", plugins.Full(), "", false);
  // The old folders are dropped only after the listing has been made; libraries already in host_
  // are not touched.
  folders_.clear();
  for (int i = 0; i < list.Count(); ++i)
    if (list.IsFolder(i)) folders_.push_back(ReadFolder(plugins, list.Name(i)));
  AddNumbered(folders_, "menu", menus_);
  AddNumbered(folders_, "page", pages_);
}

void PluginRegistry::LoadLibraries() {
  for (const PluginFolder& folder : folders_)
    if (folder.has_settings) host_.Load(folder.name, folder.path, folder.settings_text);
}

std::vector<std::string> PluginRegistry::FolderNames() const {
  std::vector<std::string> names;
  for (const PluginFolder& folder : folders_) names.push_back(folder.name);
  return names;
}

const PluginFolder* PluginRegistry::Find(std::string_view name) const {
  for (const PluginFolder& folder : folders_)
    if (folder.has_settings && SameText(folder.name, name)) return &folder;
  return nullptr;
}

std::string PluginRegistry::MobileProfileFor(std::string_view user_agent) const {
  const PluginFolder* mobile = Find("mobile");
  if (!mobile) return {};
  const std::string agent_text = AsciiLower(user_agent);
  std::string profile;
  for (const std::string& record : mobile->settings) {
    const std::string agent = AsciiLower(GetField(record, "useragent", "NA"));
    // "NA" is the fallback for a record without a useragent field, so such records are skipped.
    if (agent == "na") continue;
    // A later match overwrites an earlier one, and a match without xprofile keeps the profile
    // found so far. Given records for "iphone" then "safari", an agent text containing both gets
    // the second record's xprofile.
    if (agent_text.find(agent) != std::string::npos) profile = GetField(record, "xprofile", profile);
  }
  return profile;
}

std::uint64_t PluginRegistry::BodyLimit(std::string_view name, std::uint64_t otherwise) const {
  const PluginFolder* folder = Find(name);
  if (!folder) return otherwise;
  const std::string limit = GetField(FindRecord(folder->settings, "record", "server"), "maxupload");
  // Only decimal digits, at most twelve of them, are accepted, so stoull cannot throw and the
  // limit stays below 10^12. Values such as "2M" or "-5" fall back to otherwise.
  if (limit.empty() || limit.find_first_not_of("0123456789") != std::string::npos || limit.size() > 12)
    return otherwise;
  return std::stoull(limit);
}

}  // namespace qh
