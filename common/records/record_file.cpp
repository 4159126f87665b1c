#include "common/records/record_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/files/app_path.h"
#include "common/files/private_mode.h"

namespace qh {

RecordTable SplitRecordLines(std::string_view text) {
  RecordTable lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

bool ReadWholeDescriptor(int fd, std::string& bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  bytes = std::move(out);
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  const int fd = ::open(ResolveCase(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool read = ReadWholeDescriptor(fd, bytes);
  ::close(fd);
  return read;
}

bool LoadRecordList(const std::string& path, RecordTable& table) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  table = SplitRecordLines(bytes);
  return true;
}

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The rename is on disk only once the folder that holds the name is.
void SyncFolderOf(const std::string& target) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         std::optional<mode_t> wanted_mode) {
  const std::string target = ResolveCase(path);
  // mkostemp makes the name unique, so two saves of one file never share a
  // temporary file, whichever thread or process makes them.
  std::string temp = target + std::string(kTemporarySuffix) + "XXXXXX";
  // Keep the permissions of the file being replaced (a read-only file stays so,
  // a private one private); a new file is no more open than its folder.
  struct stat st {};
  const mode_t mode = wanted_mode                             ? *wanted_mode
                      : ::stat(target.c_str(), &st) == 0 ? st.st_mode & 07777
                                                          : ModeWithinFolder(ExtractFilePath(target), 0644);
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  ok = ::fchmod(fd, mode) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temp.c_str(), target.c_str()) == 0) {
    SyncFolderOf(target);
    return true;
  }
  ::unlink(temp.c_str());
  return false;
}

void RemoveInterruptedSaves(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    const size_t at = name.rfind(kTemporarySuffix);
    if (at != std::string_view::npos && name.size() == at + kTemporarySuffix.size() + 6)
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

bool SaveRecordList(const std::string& path, const RecordTable& table) {
  size_t total = 0;
  for (const auto& line : table) total += line.size() + 2;
  std::string bytes;
  bytes.reserve(total);
  for (const auto& line : table) {
    bytes += line;
    bytes += "\r\n";
  }
  return WriteFileAtomically(path, bytes);
}

}  // namespace qh
