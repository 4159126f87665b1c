#include "server/folders/visitor_files.h"

#include <sys/stat.h>

#include "common/files/app_path.h"
#include "server/folders/confined_path.h"
#include "server/ftp/ftp_folders.h"

namespace qh {

namespace {

// Only a folder that exists can hold uploads; a missing one would be judged by
// the nearest folder above it, which may be "/" and take in every file.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HoldsUploads(const std::string& folder, const std::string& path) {
  return IsFolder(folder) && ResolvesInside(folder, path);
}

}  // namespace

bool IsVisitorWritable(const RecordTable& ftp_folders, const std::string& path) {
  if (path.empty()) return false;
  if (HoldsUploads(ProgramFolder() + "msg/", path)) return true;
  for (const std::string& folder : ftp_folders) {
    if (!ftp::TypeAllows(folder, ftp::FtpAccess::Upload)) continue;
    const std::string directory = GetField(folder, "directory");
    if (!directory.empty() && HoldsUploads(ExpandAppPath(directory + "\\"), path)) return true;
  }
  return false;
}

}  // namespace qh
