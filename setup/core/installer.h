// Installing, upgrading and removing the programs of a program folder: the
// staged files are moved in from exe_/, the server is registered, and every
// step is written to the installation log.
#pragma once

#include <functional>
#include <string>

#include "setup/core/install_log.h"
#include "setup/core/server_registration.h"

namespace qh::setup {

// The registry key that names the program folder for other programs.
inline constexpr char kProgramKey[] = "\\SOFTWARE\\Quillhaven\\";

inline constexpr char kUpgradeCaption[] = "Upgrade Quillhaven?";
inline constexpr char kUpgradeText[] =
    "Quillhaven is already installed on this computer.\r\nDo you want to Upgrade the existing "
    "version?\r\n(Yes to Upgrade, No to Replace)";
inline constexpr char kDisabledCaption[] = "Disabled version of Quillhaven?";
inline constexpr char kDisabledText[] =
    "Quillhaven has detected a disabled version of Quillhaven on this computer.\r\nIt is "
    "recommended that you restart your computer before installing a new version of Quillhaven. "
    "Do you want to try to Install anyway (Yes to Install, No to Abort";
inline constexpr char kInstallErrorCaption[] = "Quillhaven Install Error";
inline constexpr char kInstallErrorText[] = "The Quillhaven service failed to install error ";

// The questions an installation may ask; the windows answer them with boxes.
struct InstallQuestions {
  std::function<bool()> upgrade;           // true: upgrade, false: replace (configure again)
  std::function<bool()> install_disabled;  // true: install over a disabled service anyway
  std::function<void(const std::string& message)> install_failed;  // shows the message
};

// Moves every entry of source into destination (both end with '/'): a file of
// the same name in destination is replaced; a folder whose name exists there
// stays behind in source. An empty destination deletes the files of source
// instead (folders stay).
void MoveFolderEntries(const std::string& source, const std::string& destination,
                       const InstallLog& log);

// Creates the folder (ending with '/') and any missing parents; raises
// std::runtime_error when it cannot.
void ForceFolder(const std::string& folder);

class Installer {
 public:
  // program_folder ends with '/'.
  Installer(std::string program_folder, ServerRegistration& server, InstallQuestions questions);

  // Moves the staged files in, registers or restarts the server and records
  // the program folder. True when the settings are to be made (again).
  bool InstallProgram();
  // Unregisters the server and, unless keep_plugins, empties the plug-in folders.
  // The wait for the service to go is bounded by max_polls polls of 2000 ms.
  void UninstallProgram(bool keep_plugins, int max_polls = 30);
  // Deletes the files directly inside each plug-in folder.
  void ClearPluginFolders();

  const InstallLog& log() const { return log_; }

 private:
  void MoveStagedPlugins();
  void QuitTrayManager();

  std::string folder_;
  ServerRegistration& server_;
  InstallQuestions questions_;
  InstallLog log_;
};

}  // namespace qh::setup
