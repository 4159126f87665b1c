#include "common/files/document_title.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>

namespace qh {
namespace {

// Linux caps an attribute value at 64 KiB; anything claiming more is not ours.
constexpr ssize_t kMaxAttributeSize = 65536;

}  // namespace

bool ReadTextAttribute(const std::string& path, const char* name, std::string& value) {
  // Most titles fit the first buffer, so one call usually does.
  char small[256];
  ssize_t n = ::getxattr(path.c_str(), name, small, sizeof small);
  if (n >= 0) {
    value.assign(small, static_cast<size_t>(n));
  } else {
    if (errno != ERANGE) return false;
    ssize_t size = ::getxattr(path.c_str(), name, nullptr, 0);
    if (size < 0 || size > kMaxAttributeSize) return false;
    value.resize(static_cast<size_t>(size));
    n = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (n < 0) return false;
    value.resize(static_cast<size_t>(n));
  }
  size_t nul = value.find('\0');
  if (nul != std::string::npos) value.resize(nul);
  return true;
}

bool IsNtfsPath(const std::string& path) {
  // A missing attribute (ENODATA) or a found one both prove the file system
  // keeps user attributes; ENOTSUP and every other error say it cannot be used.
  ssize_t n = ::getxattr(path.c_str(), kTitleAttribute, nullptr, 0);
  return n >= 0 || errno == ENODATA;
}

std::string ReadDocumentTitle(const std::string& path) {
  std::string title;
  if (!ReadTextAttribute(path, kTitleAttribute, title)) return {};
  return title;
}

bool WriteDocumentTitle(const std::string& path, const std::string& title) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // The kernel asks the owner for write permission before it changes a user
  // attribute, so a read-only file is opened up for the change and closed again.
  bool opened_up = (st.st_mode & S_IWUSR) == 0;
  if (opened_up && ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) return false;
  bool ok = ::setxattr(path.c_str(), kTitleAttribute, title.data(), title.size(), 0) == 0;
  if (opened_up) ::chmod(path.c_str(), st.st_mode & 07777);
  return ok;
}

}  // namespace qh
