// The base of a context-menu handler: it answers the file manager's four calls
// (initialise, query the menu, invoke a command, get a command string) and leaves
// the items themselves to a derived handler.
#pragma once

#include <string>
#include <vector>

#include "platform/shell_menu.h"

namespace qh::shellext {

using platform::CommandVerb;
using platform::QueryAnswer;
using platform::SelectionData;
using platform::ShellMenu;
using platform::ShellStatus;

class TCustomContextMenu {
 public:
  virtual ~TCustomContextMenu() = default;

  // Takes the selected paths; without selection data the argument is invalid.
  ShellStatus Initialize(const SelectionData* selection);
  // Adds the items when the flags ask for them; remembers the first identifier.
  QueryAnswer QueryContextMenu(ShellMenu& menu, unsigned position, unsigned first_id,
                               unsigned last_id, unsigned flags);
  // Runs the command at an offset; a verb given as text is refused.
  ShellStatus InvokeCommand(const CommandVerb& verb);
  // Copies the verb or help text into the buffer: `size` bytes for the ANSI kinds,
  // `size` UTF-16 units for the wide kinds, always ended by a zero when size > 0.
  ShellStatus GetCommandString(unsigned offset, unsigned kind, void* buffer, unsigned size);

  const std::vector<std::string>& Paths() const { return paths_; }
  unsigned FirstCommandId() const { return first_id_; }

 protected:
  // Inserts the items; returns the last command identifier used (0: none).
  virtual unsigned AddMenuItems(ShellMenu& menu, unsigned position, unsigned first_id) = 0;
  virtual std::string GetHelpText(unsigned offset) = 0;
  virtual std::string GetVerb(unsigned offset) = 0;
  virtual void ExecuteCommand(unsigned offset) = 0;

 private:
  std::vector<std::string> paths_;  // the selection, in the file manager's order
  unsigned first_id_ = 0;           // the first command identifier of the last query
};

// True when a query with these flags should add the items.
bool WantsMenuItems(unsigned flags);

}  // namespace qh::shellext
