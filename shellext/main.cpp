// qhpublish: what the file managers call with the selected folders, and what
// installs or removes their menu entries.
//
//   qhpublish [--] PATH...                  publish each path with the setup program
//   qhpublish --register [--system]         add the menu entries (this user, or all)
//   qhpublish --register --system --as PROGRAM
//                                           entries naming PROGRAM (a package's build,
//                                           where the program is not in its place yet)
//   qhpublish --unregister [--system]       remove them
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "shellext/menu_entries.h"
#include "shellext/publish_menu.h"
#include "shellext/registration.h"
#include "shellext/selection_args.h"

namespace {

using namespace qh::shellext;

constexpr char kUsage[] =
    "usage: qhpublish [--] FOLDER...\n"
    "       qhpublish --register [--system] [--as PROGRAM]\n"
    "       qhpublish --unregister [--system]\n";

int Report(const std::vector<EntryOutcome>& outcomes) {
  int rc = 0;
  for (const auto& o : outcomes) {
    std::printf("%-8s %s: %s\n", o.file_manager.c_str(), o.path.c_str(), o.message.c_str());
    if (!o.ok) rc = 1;
  }
  return rc;
}

int Register(bool add, bool system, std::string program) {
  EntryFolders where = system ? SystemEntryFolders() : UserEntryFolders();
  if (!add) return Report(UnregisterEntries(where));
  std::error_code ec;
  if (program.empty()) program = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec || !UsableProgramPath(program)) {
    std::fprintf(stderr, "qhpublish: its own path cannot be written into a menu entry: %s\n",
                 program.c_str());
    return 1;
  }
  return Report(RegisterEntries(where, program));
}

// Says on stderr why a folder was not handed to the setup program.
int ReportStarts(const TMyContextMenu& menu) {
  if (ReadProgramFolder().empty()) {
    std::fputs("qhpublish: the program folder is not recorded (appdir): run qhsetup once\n", stderr);
    return 1;
  }
  int rc = 0;
  for (size_t i = 0; i < menu.Started().size(); ++i) {
    if (menu.Started()[i].error == 0) continue;
    std::fprintf(stderr, "qhpublish: the setup program could not be started for %s: %s\n",
                 menu.Paths()[i].c_str(), std::strerror(menu.Started()[i].error));
    rc = 1;
  }
  return rc;
}

int Publish(const std::vector<std::string>& args) {
  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).string();
  qh::platform::SelectionData selection;
  for (const auto& arg : args) {
    if (auto path = SelectedPath(arg, cwd))
      selection.paths.push_back(*path);
    else
      std::fprintf(stderr, "qhpublish: not a local folder, skipped: %s\n", arg.c_str());
  }
  TMyContextMenu menu;
  if (menu.Initialize(&selection) != qh::platform::ShellStatus::Ok) {
    std::fputs("qhpublish: nothing to publish\n", stderr);
    return 2;
  }
  qh::platform::ShellMenu shown;
  menu.QueryContextMenu(shown, 0, 1, 1, qh::platform::CMF_EXPLORE);
  menu.InvokeCommand(qh::platform::CommandVerb{0u});
  return ReportStarts(menu);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool reg = false, unreg = false, system = false, paths_only = false;
  std::vector<std::string> paths;
  std::string as_program;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (paths_only) paths.push_back(a);
    else if (a == "--as" && i + 1 < args.size()) as_program = args[++i];
    else if (a == "--") paths_only = true;
    else if (a == "--register") reg = true;
    else if (a == "--unregister") unreg = true;
    else if (a == "--system") system = true;
    else if (a == "--help") return std::fputs(kUsage, stdout), 0;
    else if (a.starts_with("-")) return std::fputs(kUsage, stderr), 2;
    else paths.push_back(a);
  }
  if (reg && unreg) return std::fputs(kUsage, stderr), 2;
  if (!as_program.empty() && !(reg && system)) return std::fputs(kUsage, stderr), 2;
  if (reg || unreg) {
    if (!paths.empty()) return std::fputs(kUsage, stderr), 2;
    return Register(reg, system, as_program);
  }
  if (system || paths.empty()) return std::fputs(kUsage, stderr), 2;
  return Publish(paths);
}
