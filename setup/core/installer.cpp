/*
 * Installs, upgrades and removes the programs of a program folder. InstallProgram asks its
 * questions through InstallQuestions and stops the tray manager. It then moves the staged files in
 * from exe_/ with MoveFolderEntries, moves the staged plug-ins into plugins/<name>/, installs or
 * starts the server and records the folder in the registry. UninstallProgram removes the server,
 * waits for it to go and may delete plug-in files. Every step is written to the shared InstallLog,
 * and both methods catch and log exceptions instead of raising them.
 */
#include "setup/core/installer.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/pid_file.h"
#include "platform/registry.h"

namespace qh::setup {

namespace {

// One folder entry; folder is true only for a real directory, because lstat does not follow
// symbolic links.
struct Entry {
  std::string name;
  bool folder = false;
};

// The entries of a folder without "." and "..", hidden ones included, in the
// order the file system lists them; nothing when it cannot be read.
std::vector<Entry> ListFolder(const std::string& folder) {
  std::vector<Entry> entries;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return entries;
  while (dirent* d = ::readdir(dir)) {
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    bool is_folder = ::lstat((folder + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    entries.push_back({name, is_folder});
  }
  ::closedir(dir);
  return entries;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsPlainFile(const std::string& path) { return Exists(path) && !IsFolder(path); }

}  // namespace

void ForceFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The folder is checked again, so an existing entry of that name that is not a directory also
  // raises.
  if (ec || !IsFolder(folder)) throw std::runtime_error("cannot create the folder " + folder);
}

void MoveFolderEntries(const std::string& source, const std::string& destination,
                       const InstallLog& log) {
  log.Write("Move " + source + " to " + destination);
  // The destination is only created when there is a source folder to move from.
  if (!destination.empty() && IsFolder(source) && !IsFolder(destination)) ForceFolder(destination);
  for (const Entry& entry : ListFolder(source)) {
    const std::string from = source + entry.name;
    if (destination.empty()) {
      if (!entry.folder) ::unlink(from.c_str());
      continue;
    }
    const std::string to = destination + entry.name;
    // A file or link at the destination is removed first; a directory stays there and makes this
    // entry be skipped below.
    if (IsPlainFile(to)) ::unlink(to.c_str());
    // rename() would replace an empty folder of the same name; a folder that
    // is already there keeps its content and the staged one stays behind.
    if (Exists(to)) continue;
    // A failed rename is logged, and the loop goes on with the next entry.
    if (::rename(from.c_str(), to.c_str()) != 0) log.Write("file move error " + from);
  }
}

Installer::Installer(std::string program_folder, ServerRegistration& server,
                     InstallQuestions questions)
    : folder_(std::move(program_folder)),
      server_(server),
      questions_(std::move(questions)),
      log_(folder_) {}

void Installer::QuitTrayManager() {
  // The tray manager records its pid in var/qhtray.pid; SIGTERM ends it the
  // way its own quit command does.
  const std::string pid_file = folder_ + "var/qhtray.pid";
  // A nonzero pid from the file counts as a running tray manager; the signal is only sent then.
  const bool found = platform::LivePidFromFile(pid_file, folder_ + "qhtray") != 0;
  log_.Write("findwindow");
  if (found && platform::SignalPidFile(pid_file, folder_ + "qhtray", SIGTERM))
    log_.Write("After Post");
}

void Installer::MoveStagedPlugins() {
  const std::string staged = folder_ + "exe_/plugins/";
  if (!IsFolder(staged)) return;
  log_.Write("start filelist");
  std::vector<Entry> entries = ListFolder(staged);
  log_.Write("create filelist");
  for (const Entry& entry : entries) {
    // Each staged plug-in folder goes to plugins/<name>/; a failure to create that folder is
    // logged and the next plug-in is still moved.
    if (entry.folder) {
      try {
        MoveFolderEntries(staged + entry.name + "/", folder_ + "plugins/" + entry.name + "/", log_);
      } catch (const std::exception&) {
        log_.Write("error moving");
      }
    }
    // rmdir only removes an empty folder, so a staged folder with entries left in it stays and the
    // error is logged.
    if (::rmdir((staged + entry.name + "/").c_str()) != 0)
      log_.Write("rmdir the exe_ destination dir error");
  }
}

bool Installer::InstallProgram() {
  bool configure = false;
  log_.Write("start");
  try {
    log_.Write("after coun");
    log_.Write("startinst");
    bool fresh = true;
    const ServerState state = server_.State();
    log_.Write("after OSinst");
    // An existing installation is replaced and configured again unless the upgrade callback is set
    // and answers yes.
    if (state == ServerState::Installed) {
      fresh = false;
      if (!questions_.upgrade || !questions_.upgrade()) configure = true;
    }
    // Without a yes to the disabled question the install stops here, before any file is moved, and
    // reports no configuration.
    if (state == ServerState::Disabled &&
        !(questions_.install_disabled && questions_.install_disabled()))
      return false;
    QuitTrayManager();
    log_.Write("Pre Move Folder");
    // When plugins/ already exists, exe_/plugins stays behind and is emptied by MoveStagedPlugins;
    // otherwise it is renamed whole and that step finds nothing.
    MoveFolderEntries(folder_ + "exe_/", folder_, log_);
    MoveStagedPlugins();
    log_.Write("rmDir");
    // The inner folder goes first, since rmdir fails on a folder that still holds it.
    if (::rmdir((folder_ + "exe_/plugins").c_str()) != 0) log_.Write("error removing exe_");
    if (::rmdir((folder_ + "exe_").c_str()) != 0) log_.Write("error removing exe_");
    log_.Write("DoConfig");
    // Fresh means the server was not Installed, a Disabled one included; a failed install is
    // reported but still asks for configuration.
    if (fresh) {
      try {
        server_.Install();
      } catch (const std::exception& error) {
        log_.Write(std::string("OSinstall Error ") + error.what());
        if (questions_.install_failed) questions_.install_failed(kInstallErrorText + std::string(error.what()));
      }
      configure = true;
    } else {
      server_.Start();
    }
    log_.Write("do registry");
    // A failed registry write is raised to the outer catch, which logs it; configure keeps the
    // value already decided.
    if (!platform::RegistryWrite(platform::Hive::LocalMachine, kProgramKey, "appdir", folder_))
      throw std::runtime_error("cannot write appdir to " + platform::HiveFile(platform::Hive::LocalMachine));
    log_.Write("end");
  } catch (const std::exception& error) {
    log_.Write(std::string("OOPS ") + error.what());
  }
  return configure;
}

void Installer::UninstallProgram(bool keep_plugins, int max_polls) {
  log_.Write("start");
  try {
    log_.Write("after coun");
    server_.Remove();
    int polls = 0;
    // The service is polled at most max_polls times, with a 2000 ms wait after each, so 30 polls
    // wait up to 60 s before removal goes on anyway.
    while (server_.State() == ServerState::Installed) {
      if (++polls > max_polls) {
        log_.Write("service still installed after " + std::to_string(max_polls) +
                   " polls: removal goes on");
        break;
      }
      server_.Wait(2000);
    }
    // A service left Disabled gets two more waits of 2000 ms.
    if (server_.State() == ServerState::Disabled) {
      server_.Wait(2000);
      server_.Wait(2000);
    }
    if (!keep_plugins) ClearPluginFolders();
    log_.Write("end");
  } catch (const std::exception& error) {
    log_.Write(std::string("OOPS ") + error.what());
  }
}

void Installer::ClearPluginFolders() {
  const std::string plugins = folder_ + "plugins/";
  // Only subfolders are cleared; files directly in plugins/ stay, as do folders nested inside each
  // plug-in.
  for (const Entry& entry : ListFolder(plugins)) {
    if (!entry.folder) continue;
    try {
      MoveFolderEntries(plugins + entry.name + "/", "", log_);
    } catch (const std::exception&) {
      ::rmdir((plugins + entry.name).c_str());
    }
  }
}

}  // namespace qh::setup
