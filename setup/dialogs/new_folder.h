// The folder chooser's "new folder" action, apart from its window: a folder of
// one fixed name under the chosen folder.
#pragma once

#include <string>

namespace qh {

// The name every new folder gets. A second new folder under the same parent
// fails, since the name is taken.
inline constexpr const char* kNewFolderName = "New Folder";
// The message shown when the folder cannot be made.
inline constexpr const char* kNewFolderFailed = "unable to create new folder";

enum class NewFolderResult {
  Created,   // parent/New Folder now exists, made by this call
  Failed,    // the parent is a folder, but the new folder could not be made
  NoFolder,  // the parent is not an existing folder: nothing was tried
};

// Makes parent + "/New Folder". Never replaces or enters anything that exists.
NewFolderResult MakeNewFolder(const std::string& parent);

}  // namespace qh
