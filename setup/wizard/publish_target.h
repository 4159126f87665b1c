// What "qhsetup -p <path>" publishes: the folder's kind from its contents,
// the access dialog's caption, and the folder record to write.
#pragma once

#include <string>
#include <vector>

#include "setup/wizard/virtual_folders.h"

namespace qh::setup {

struct PublishTarget {
  enum class Kind { Folder, WebPage, NotPublishable };
  Kind kind = Kind::NotPublishable;
  std::string path;     // as given, blanks kept
  std::string caption;  // the access dialog's caption: "Publish Picture Album", ...
  VirtualFolder folder; // the record to write once a level is chosen (access unset)
  std::string problem;  // why nothing can be published, for NotPublishable
};

// The path is the arguments after "-p" joined by single blanks, trimmed.
std::string PublishPath(const std::vector<std::string>& args);

// A folder is labelled by ClassifyFolder: pictures -> album, music -> music,
// an index page -> web folder, only videos -> library, else a library of an
// unknown kind. A saved web page (.htm, .html, .htt) is published as its
// folder with the page as the index, as the search publishes such pages. Any
// other path publishes nothing: publishing a file's folder would show every
// file beside it.
PublishTarget PublishTargetFor(const std::string& path);

}  // namespace qh::setup
