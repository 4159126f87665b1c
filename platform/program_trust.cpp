/*
 * Decides whether root may register a program to run at every start or log-in. It checks each
 * folder from / down to the program folder, the folder itself, the program, settings/ and,
 * recursively, the plug-in folders and .so libraries below plugins/. Each entry goes through
 * EntryProblem, which uses lstat so that links are reported, not followed. The first problem found
 * stops the walk and becomes the refusal text.
 */
#include "platform/program_trust.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

namespace qh::platform {

namespace {

std::string Trimmed(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Trailing slashes go, so "/opt/app//" becomes "/opt/app", but "/" stays "/".
  return folder;
}

// Why root cannot trust the entry at path, or "".
// allowed_uid: besides root, the account that may own it (root when none).
std::string EntryProblem(const std::string& path, bool folder, uid_t allowed_uid = 0) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return path + " cannot be examined (missing?)";
  if (S_ISLNK(st.st_mode)) return path + " is a symbolic link";
  // The entry must be a folder when one is expected and a plain file otherwise.
  if (folder != S_ISDIR(st.st_mode)) return path + (folder ? " is not a folder" : " is not a plain file");
  if (st.st_uid != 0 && st.st_uid != allowed_uid)
    return path + " belongs to uid " + std::to_string(st.st_uid) + ", not to root";
  // In a sticky folder only an entry's owner may rename or delete it, so group or other write
  // access is tolerated there.
  const bool sticky_folder = folder && (st.st_mode & S_ISVTX);
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !sticky_folder)
    return path + " may be changed by its group or by others";
  return {};
}

// Every folder from / down to (not including) path.
std::string PathProblem(const std::string& path) {
  if (path.empty() || path[0] != '/') return path + " is not an absolute path";
  // For "/opt/app" this checks "/opt" only, then "/" below; the folder itself is left to the
  // caller.
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    if (std::string problem = EntryProblem(path.substr(0, at), true); !problem.empty()) return problem;
  return EntryProblem("/", true);
}

// The plug-in folders and their libraries, which the server loads and runs.
std::string PluginProblem(const std::string& plugins, uid_t allowed_uid) {
  struct stat st {};
  // A missing plugins folder is no problem, since nothing can be loaded from it.
  if (::lstat(plugins.c_str(), &st) != 0) return {};
  if (std::string problem = EntryProblem(plugins, true, allowed_uid); !problem.empty()) return problem;
  DIR* dir = ::opendir(plugins.c_str());
  if (!dir) return plugins + " cannot be read";
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  ::closedir(dir);
  for (const std::string& name : names) {
    const std::string path = plugins + "/" + name;
    const bool is_folder = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // Only folders and names ending in ".so" are examined; lstat makes a linked folder count as a
    // file here.
    if (!is_folder && !name.ends_with(".so")) continue;
    if (std::string problem = EntryProblem(path, is_folder, allowed_uid); !problem.empty()) return problem;
    if (is_folder)
      if (std::string problem = PluginProblem(path, allowed_uid); !problem.empty()) return problem;
  }
  return {};
}

}  // namespace

bool HasControlByte(const std::string& text) {
  // The unsigned byte means values of 0x80 and up (UTF-8) pass.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

std::string UntrustedProgramReason(const std::string& program_folder, const std::string& program,
                                   RunAs run_as) {
  const std::string folder = Trimmed(program_folder);
  std::string problem = PathProblem(folder);
  if (problem.empty()) problem = EntryProblem(folder, true);
  if (problem.empty()) problem = EntryProblem(program, false);
  // The program must lie directly in the folder: for "/opt/app/bin/x" the last '/' is at 12, not
  // 8, so it is refused.
  if (problem.empty() && (!program.starts_with(folder + "/") || program.rfind('/') != folder.size()))
    problem = program + " does not lie in " + folder;
  // A unit runs as the owner of settings/, which may then own what it writes and loads.
  struct stat settings {};
  const std::string settings_path = folder + "/settings";
  // The account stays 0 (root only) for EveryUser or when settings/ is missing, and a missing
  // settings/ then fails its own check.
  const uid_t account = run_as == RunAs::SettingsOwner && ::lstat(settings_path.c_str(), &settings) == 0
                            ? settings.st_uid
                            : 0;
  if (problem.empty()) problem = EntryProblem(settings_path, true, account);
  if (problem.empty()) problem = PluginProblem(folder + "/plugins", account);
  // An empty result means no objection.
  return problem.empty() ? problem : "refused to register " + program + " to run: " + problem;
}

}  // namespace qh::platform
