#include "server/http/file_answer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/app_path.h"
#include "server/http/answers.h"
#include "server/http/content_types.h"

namespace qh {

namespace {

// Files up to this size travel in the same send as their header.
constexpr std::uint64_t kInlineFileSize = 16384;

// O_NONBLOCK keeps a FIFO planted in a folder from stalling the server.
FileHandle OpenAt(const std::string& path) {
  return FileHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
}

// The exact name first: it almost always exists, and resolving the letter
// case costs at least one more system call even then.
FileHandle OpenForReading(const std::string& path) {
  FileHandle file = OpenAt(path);
  if (!file && (errno == ENOENT || errno == ENOTDIR)) file = OpenAt(ResolveCase(path));
  return file;
}

}  // namespace

bool PrepareFileAnswerFor(THttpConnection& request, const std::string& path, bool with_body) {
  request.answer = Answer();
  if (path.empty()) return false;
  FileHandle file = OpenForReading(path);
  if (!file) return false;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const std::time_t modified = request.ForceDownload ? 0 : st.st_mtime;
  Answer& answer = request.answer;
  answer.head = FileAnswerHeader(request.version, ContentTypeFor(path), size, modified);
  if (with_body && size <= kInlineFileSize) {
    size_t start = answer.head.size();
    answer.head.resize(start + size);
    ssize_t n = ::pread(file.get(), answer.head.data() + start, size, 0);
    if (n != static_cast<ssize_t>(size)) {
      request.answer = Answer();
      return false;
    }
  } else if (with_body) {
    answer.file = std::move(file);
    answer.file_size = size;
  }
  answer.ready = true;
  return true;
}

}  // namespace qh
