#include "setup/dialogs/new_folder.h"

#include <sys/stat.h>

namespace qh {

NewFolderResult MakeNewFolder(const std::string& parent) {
  struct stat st {};
  if (parent.empty() || ::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return NewFolderResult::NoFolder;
  const std::string path = (parent.back() == '/' ? parent : parent + "/") + kNewFolderName;
  // mkdir fails on a name that exists, whatever it is: nothing is replaced.
  return ::mkdir(path.c_str(), 0777) == 0 ? NewFolderResult::Created : NewFolderResult::Failed;
}

}  // namespace qh
