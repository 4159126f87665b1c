#include "shellext/publish_menu.h"

#include <unistd.h>

#include <cerrno>

#include "common/files/app_path.h"
#include "platform/registry.h"

namespace qh::shellext {

std::string ReadProgramFolder() {
  const std::string recorded =
      platform::RegistryRead(platform::Hive::LocalMachine, "\\software\\quillhaven\\", "appdir")
          .value_or("");
  if (!recorded.empty()) return recorded;
  // A user who may not read the machine hive (not in the server's group)
  // still gets the setup program beside this one, which says how to join.
  if (::access((ProgramFolder() + "qhsetup").c_str(), X_OK) == 0) return ProgramFolder();
  return "";
}

std::vector<std::string> SetupCommand(const std::string& program_folder, const std::string& path) {
  // The setup program records the folder with a trailing separator, maybe a backslash.
  std::string folder = NormalizeSeparators(program_folder);
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  // Without a program folder there is no setup program to start: the bare name
  // would resolve against whatever folder the file manager happens to be in.
  if (folder.empty()) return {};
  return {folder + "/qhsetup", "-p", path};
}

unsigned TMyContextMenu::AddMenuItems(ShellMenu& menu, unsigned position, unsigned first_id) {
  menu.InsertItem(position, first_id, kMenuCaption);
  return first_id;
}

std::string TMyContextMenu::GetHelpText(unsigned) { return kHelpText; }

std::string TMyContextMenu::GetVerb(unsigned) { return kVerb; }

void TMyContextMenu::ExecuteCommand(unsigned) {
  const std::string folder = ReadProgramFolder();
  for (const auto& path : Paths()) {
    std::vector<std::string> argv = SetupCommand(folder, path);
    started_.push_back(argv.empty() ? platform::StartResult{0, ENOENT}
                                    : platform::StartProgram(argv));
  }
}

}  // namespace qh::shellext
