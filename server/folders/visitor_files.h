// Places where people other than the owner put files: the notes board's store
// (msg/ under the program folder), every FTP folder that takes uploads and
// every virtual folder with an upload field. A
// file there may hold anything a visitor chose, so it is sent inert and never
// run as a template, whichever web folder or plug-in it is reached through.
#pragma once

#include <string>
#include <vector>

#include "common/records/records.h"

namespace qh {

// The upload places of one FTP folder table, found once when the table is
// loaded or replaced: the folder names expanded and, for the folders that
// exist then, their real paths.
class UploadRoots {
 public:
  UploadRoots() = default;
  // ftp_folders: the FTP folder table; the message store is always one, and
  // so is every virtual folder whose record names who may upload ({upload=},
  // which WebDAV writes by).
  explicit UploadRoots(const RecordTable& ftp_folders, const RecordTable& virtual_folders = {});

  // True when path, its links resolved, lies inside one of the places. A web
  // folder that lies inside such a directory, or holds it, is reached by
  // uploads too and is judged by the file's own place.
  bool Holds(const std::string& path) const;
  // True when one of the places may lie inside the folder real_root (a real
  // path ending in '/') or hold it: one whose real path begins with it or
  // is its beginning, and any that was missing when the table was read.
  bool Touches(const std::string& real_root) const;

 private:
  struct Root {
    std::string folder;  // as named, ending in '/'
    std::string real;    // its real path ending in '/'; empty when it was missing
  };
  bool HoldsInMissing(const std::string& path) const;
  std::vector<Root> roots_;
};

}  // namespace qh
