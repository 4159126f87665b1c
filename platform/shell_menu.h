// Stand-in for the file manager's side of a context-menu handler: the flags of a
// menu query, the kinds of command string, the answers, the menu and the selection.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qh::platform {

// Flags of a menu query.
inline constexpr unsigned CMF_NORMAL = 0x0;       // an ordinary context menu
inline constexpr unsigned CMF_DEFAULTONLY = 0x1;  // only the default item is wanted
inline constexpr unsigned CMF_EXPLORE = 0x4;      // the menu of a browsing window

// Kinds of command string; the ones ending in W are UTF-16.
inline constexpr unsigned GCS_VERBA = 0x0;
inline constexpr unsigned GCS_HELPTEXTA = 0x1;
inline constexpr unsigned GCS_VALIDATEA = 0x2;
inline constexpr unsigned GCS_VERBW = 0x4;
inline constexpr unsigned GCS_HELPTEXTW = 0x5;
inline constexpr unsigned GCS_VALIDATEW = 0x6;

// The answer of a handler's call.
enum class ShellStatus {
  Ok,
  Failed,
  InvalidArgument,
  FormatUnavailable,  // the selection would not give its file list
};

// The answer of a menu query: on success, how many command identifiers were used.
struct QueryAnswer {
  ShellStatus status = ShellStatus::Failed;
  unsigned used = 0;
  bool operator==(const QueryAnswer&) const = default;
};

// One string item of a menu.
struct MenuItem {
  unsigned id = 0;
  std::string caption;
  bool operator==(const MenuItem&) const = default;
};

// A context menu being filled: items are inserted by position.
class ShellMenu {
 public:
  // Inserts before the item at the position; past the end it appends.
  void InsertItem(unsigned position, unsigned id, std::string caption) {
    auto at = position < items_.size() ? items_.begin() + position : items_.end();
    items_.insert(at, MenuItem{id, std::move(caption)});
  }
  const std::vector<MenuItem>& Items() const { return items_; }

 private:
  std::vector<MenuItem> items_;  // in menu order
};

// What the file manager hands over on initialisation: the selected paths, or the
// status with which it refused to give them.
struct SelectionData {
  ShellStatus refusal = ShellStatus::Ok;
  std::vector<std::string> paths;
};

// The verb of an invocation: a command offset, or a verb given as text.
using CommandVerb = std::variant<unsigned, std::string>;

}  // namespace qh::platform
