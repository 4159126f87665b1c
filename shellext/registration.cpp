#include "shellext/registration.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "common/records/record_file.h"
#include "shellext/menu_entries.h"
#include "shellext/publish_menu.h"
#include "shellext/thunar_actions.h"

namespace qh::shellext {

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string HomeFolder(const char* xdg, const char* below_home) {
  std::string v = Env(xdg);
  if (!v.empty() && v.front() == '/') return v;
  return Env("HOME") + below_home;
}

// The entries of a colon-separated XDG list; relative entries are ignored.
std::vector<std::string> FolderList(const char* xdg, const char* fallback) {
  std::string list = Env(xdg);
  if (list.empty()) list = fallback;
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t colon = list.find(':', start);
    if (colon == std::string::npos) colon = list.size();
    std::string item = list.substr(start, colon - start);
    if (!item.empty() && item.front() == '/') out.push_back(item);
    start = colon + 1;
  }
  return out;
}

// A file that one entry is written to, with its content and mode.
struct EntryFile {
  std::string file_manager;
  std::string path;
  std::string content;
  mode_t mode;
};

std::vector<EntryFile> OwnFiles(const EntryFolders& where, const std::string& program) {
  std::vector<EntryFile> files = {
      {"Dolphin", where.data + "/kio/servicemenus/quillhaven-publish.desktop",
       DolphinServiceMenu(program), 0755},  // KIO runs only executable service menus
      {"Nemo", where.data + "/nemo/actions/quillhaven-publish.nemo_action", NemoAction(program),
       0644},
  };
  // Files reads scripts from the user's folder only.
  if (!where.system)
    files.push_back({"Files", where.data + "/nautilus/scripts/" + kMenuCaption,
                     NautilusScript(program), 0755});
  return files;
}

bool WrittenByUs(const std::string& path) {
  std::string bytes;
  return ReadWholeFile(path, bytes) && bytes.find(kWrittenByMark) != std::string::npos;
}

// A symbolic link (a dotfile manager's) is followed, so the link itself stays.
std::string LinkTarget(const std::string& path) {
  std::error_code ec;
  fs::path target = fs::weakly_canonical(path, ec);
  return ec ? path : target.string();
}

// Without a mode, a replaced file keeps its own.
bool WriteEntry(const std::string& path, const std::string& bytes, std::optional<mode_t> mode) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (!WriteFileAtomically(path, bytes)) return false;
  return !mode || ::chmod(path.c_str(), *mode) == 0;
}

EntryOutcome WriteOwnFile(const EntryFile& f) {
  EntryOutcome out{f.file_manager, f.path, false, ""};
  std::error_code ec;
  if (fs::exists(fs::symlink_status(f.path, ec)) && !WrittenByUs(f.path))
    out.message = "left alone: a file of that name exists and is not ours";
  else if (!WriteEntry(f.path, f.content, f.mode))
    out.message = "could not be written";
  else
    out = {f.file_manager, f.path, true, "written"};
  return out;
}

EntryOutcome RemoveOwnFile(const EntryFile& f) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(f.path, ec))) return {f.file_manager, f.path, true, "absent"};
  if (!WrittenByUs(f.path))
    return {f.file_manager, f.path, false, "left alone: the file is not ours"};
  if (!fs::remove(f.path, ec)) return {f.file_manager, f.path, false, "could not be removed"};
  return {f.file_manager, f.path, true, "removed"};
}

// Thunar reads only the first uca.xml it finds, the user's before the system's:
// a new user file starts from the system's actions so that none of them vanish.
// Nothing when the file exists but cannot be read: it must not be replaced.
std::optional<std::string> ThunarBase(const EntryFolders& where, const std::string& path) {
  std::string bytes;
  std::error_code ec;
  if (fs::exists(path, ec) || ec) {
    if (!ReadWholeFile(path, bytes)) return std::nullopt;
    return bytes;
  }
  if (where.system) return "";
  for (const auto& dir : where.config_dirs)
    if (ReadWholeFile(dir + "/Thunar/uca.xml", bytes)) return bytes;
  return "";
}

EntryOutcome EditThunar(const EntryFolders& where,
                        const std::function<std::optional<std::string>(const std::string&)>& edit,
                        bool adding) {
  const std::string path = LinkTarget(where.config + "/Thunar/uca.xml");
  EntryOutcome out{"Thunar", path, false, ""};
  std::error_code ec;
  if (!adding && !fs::exists(path, ec) && !ec) return {"Thunar", path, true, "absent"};
  std::optional<std::string> base = ThunarBase(where, path);
  if (!base) return {"Thunar", path, false, "left alone: the file cannot be read"};
  const std::string& before = *base;
  std::optional<std::string> after = edit(before);
  if (!after)
    out.message = "left alone: the file is not a list of actions";
  else if (*after == before)
    out = {"Thunar", path, true, "unchanged"};
  else if (!WriteEntry(path, *after, std::nullopt))
    out.message = "could not be written";
  else
    out = {"Thunar", path, true, adding ? "action added" : "action removed"};
  return out;
}

}  // namespace

EntryFolders UserEntryFolders() {
  return {HomeFolder("XDG_DATA_HOME", "/.local/share"), HomeFolder("XDG_CONFIG_HOME", "/.config"),
          FolderList("XDG_CONFIG_DIRS", "/etc/xdg"), false};
}

EntryFolders SystemEntryFolders() {
  std::vector<std::string> data = FolderList("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
  std::vector<std::string> config = FolderList("XDG_CONFIG_DIRS", "/etc/xdg");
  return {data.empty() ? "/usr/local/share" : data.front(),
          config.empty() ? "/etc/xdg" : config.front(), config, true};
}

std::vector<EntryOutcome> RegisterEntries(const EntryFolders& where, const std::string& program) {
  std::vector<EntryOutcome> outcomes;
  for (const auto& f : OwnFiles(where, program)) outcomes.push_back(WriteOwnFile(f));
  // Thunar's system actions file belongs to Thunar's own package: changing it
  // would be lost or refused at its next upgrade. Each user registers once.
  if (where.system) {
    outcomes.push_back({"Thunar", where.config + "/Thunar/uca.xml", true,
                        "left alone: for Thunar each user runs qhpublish --register"});
    return outcomes;
  }
  const std::string action = ThunarAction(program);
  outcomes.push_back(EditThunar(
      where, [&](const std::string& xml) { return AddThunarAction(xml, action); }, true));
  return outcomes;
}

std::vector<EntryOutcome> UnregisterEntries(const EntryFolders& where) {
  std::vector<EntryOutcome> outcomes;
  for (const auto& f : OwnFiles(where, "")) outcomes.push_back(RemoveOwnFile(f));
  outcomes.push_back(EditThunar(
      where, [](const std::string& xml) { return std::optional(RemoveThunarAction(xml)); },
      false));
  return outcomes;
}

}  // namespace qh::shellext
