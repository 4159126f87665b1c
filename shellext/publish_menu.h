// The "publish this folder" handler: one menu item that starts the setup program
// with "-p" once for every selected path.
#pragma once

#include <string>
#include <vector>

#include "platform/process_start.h"
#include "shellext/custom_context_menu.h"

namespace qh::shellext {

inline constexpr char kMenuCaption[] = "Publish on Quillhaven ";
inline constexpr char kHelpText[] = "IQuillhaven Publish Folder";
inline constexpr char kVerb[] = "QuillhavenPublish";

// The program folder as the setup program recorded it; empty when unknown.
std::string ReadProgramFolder();

// The argument vector that publishes one path: <folder>/qhsetup -p <path>.
// Empty when the program folder is unknown.
std::vector<std::string> SetupCommand(const std::string& program_folder, const std::string& path);

class TMyContextMenu : public TCustomContextMenu {
 public:
  // What each start of the setup program gave, in selection order.
  const std::vector<platform::StartResult>& Started() const { return started_; }

 protected:
  unsigned AddMenuItems(ShellMenu& menu, unsigned position, unsigned first_id) override;
  std::string GetHelpText(unsigned offset) override;
  std::string GetVerb(unsigned offset) override;
  void ExecuteCommand(unsigned offset) override;

 private:
  std::vector<platform::StartResult> started_;  // one per selected path
};

}  // namespace qh::shellext
