#include "server/folders/visitor_files.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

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

// The real path with a trailing '/'; empty when it cannot be resolved.
std::string RealFolder(const std::string& path) {
  char real[PATH_MAX];
  if (::realpath(path.c_str(), real) == nullptr) return {};
  std::string out(real);
  if (out.back() != '/') out += '/';
  return out;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

UploadRoots::UploadRoots(const RecordTable& ftp_folders, const RecordTable& virtual_folders) {
  std::vector<std::string> folders{ProgramFolder() + "msg/"};
  auto add = [&folders](const std::string& record) {
    const std::string directory = GetField(record, "directory");
    if (!directory.empty()) folders.push_back(ExpandAppPath(directory + "\\"));
  };
  for (const std::string& folder : ftp_folders)
    if (ftp::TypeAllows(folder, ftp::FtpAccess::Upload)) add(folder);
  for (const std::string& folder : virtual_folders)
    if (!GetField(folder, "upload").empty()) add(folder);
  for (std::string& folder : folders) {
    const std::string real = IsFolder(folder) ? RealFolder(folder) : std::string();
    roots_.push_back({std::move(folder), real});
  }
}

// The document's real path is found once and compared with every place's.
// A file that does not exist (yet) and the places that were missing when
// the table was read are judged as ResolvesInside judges them.
bool UploadRoots::Holds(const std::string& path) const {
  if (path.empty()) return false;
  const std::string real = RealFolder(path);
  for (const Root& root : roots_) {
    if (root.real.empty()) continue;
    if (real.empty() ? ResolvesInside(root.folder, path) : StartsWith(real, root.real)) return true;
  }
  return HoldsInMissing(path);
}

bool UploadRoots::Touches(const std::string& real_root) const {
  for (const Root& root : roots_)
    if (root.real.empty() || StartsWith(root.real, real_root) || StartsWith(real_root, root.real)) return true;
  return false;
}

// A place made after the table was read holds uploads from then on.
bool UploadRoots::HoldsInMissing(const std::string& path) const {
  for (const Root& root : roots_)
    if (root.real.empty() && IsFolder(root.folder) && ResolvesInside(root.folder, path)) return true;
  return false;
}

}  // namespace qh
