/*
 * Tells a user who may not read a program folder's settings why, and how to get in.
 * DataAccessRefusal probes settings/system.db.txt. Only a permission refusal goes on to find the
 * group of the settings folder's parent (following a link) and the user's name, and one of two
 * messages is built from them.
 */
#include "common/support/data_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace qh {

namespace {

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // Cuts at the last slash, so "/srv/app/settings" gives "/srv/app"; a path with no slash, or with
  // only a leading one, gives "/".
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// The group of the folder that refuses: the settings folder's parent, found
// through the link a packaged program folder holds, since the refused user
// cannot look inside it.
std::string RefusingGroup(const std::string& settings) {
  char target[PATH_MAX];
  // readlink does not end the text, so its length n builds the string; a settings folder that is
  // not a link fails here (n is -1) and is used as it is.
  const ssize_t n = ::readlink(settings.c_str(), target, sizeof target - 1);
  const std::string path = n > 0 ? std::string(target, static_cast<size_t>(n)) : settings;
  struct stat st {};
  if (::stat(ParentOf(path).c_str(), &st) != 0) return {};
  const group* gr = ::getgrgid(st.st_gid);
  return gr ? gr->gr_name : std::to_string(st.st_gid);
}

std::string UserName() {
  const passwd* pw = ::getpwuid(::getuid());
  return pw ? pw->pw_name : std::to_string(::getuid());
}

}  // namespace

std::optional<std::string> DataAccessRefusal(const std::string& program_folder) {
  const std::string settings = program_folder + "settings";
  // Only EACCES yields a message; a missing file or any other error gives nothing.
  if (::access((settings + "/system.db.txt").c_str(), R_OK) == 0 || errno != EACCES)
    return std::nullopt;
  const std::string group = RefusingGroup(settings);
  const std::string user = UserName();
  if (group.empty())
    return "Quillhaven's settings on this computer cannot be read by you (" + user +
           ").\n\nAsk the computer's administrator for access to " + settings + ".";
  return "Quillhaven's settings and site on this computer are open only to the members of "
         "the group \"" + group + "\", and you (" + user + ") are not one of them yet.\n\n"
         "Ask the computer's administrator to run\n\n"
         "    sudo adduser " + user + " " + group + "\n\n"
         "then log out, log in again and start this program once more.";
}

}  // namespace qh
