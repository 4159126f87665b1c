#include "server/service/private_folders.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/files/private_mode.h"

namespace qh {

namespace {

// What the server and its plug-ins write for themselves, never for visitors:
// accounts and password hashes, messages, chat logs, request logs, records.
// The site's own folders (www, styles, faces, usr, cmd, lang) stay readable.
constexpr const char* kPrivateFolders[] = {"settings", "msg", "rooms", "logs", "var"};

std::string Counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string MakeFoldersPrivate(const std::string& program_folder) {
  std::string changed;
  int failed = 0;
  for (const char* name : kPrivateFolders) {
    const std::string folder = program_folder + name;
    TightenCount count;
    if (::mkdir(folder.c_str(), 0700) == 0) continue;
    if (errno != EEXIST) continue;
    // A packaged program folder links these folders to where its data lives:
    // the link is the package's own, so its target is what is tightened.
    struct stat st {};
    const std::string real = ::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? folder + "/." : folder;
    TightenTree(real, count);
    failed += count.failed;
    if (count.folders + count.files == 0) continue;
    changed += (changed.empty() ? " " : ", ") + std::string(name) + "/ (" +
               Counted(count.folders, "folder", "folders") + ", " + Counted(count.files, "file", "files") + ")";
  }
  std::string line;
  if (!changed.empty()) line = "permissions of private folders tightened:" + changed;
  if (failed) line += (line.empty() ? "" : "; ") + Counted(failed, "entry", "entries") +
                      " of another owner left as they are";
  return line;
}

}  // namespace qh
