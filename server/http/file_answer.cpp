#include "server/http/file_answer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/files/app_path.h"
#include "server/http/content_types.h"

namespace qh {

namespace {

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

std::optional<Reply> OpenFileReply(const std::string& path, bool force_download) {
  if (path.empty()) return std::nullopt;
  FileHandle file = OpenForReading(path);
  if (!file) return std::nullopt;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  Reply reply;
  reply.kind = Reply::Kind::kFile;
  reply.content_type = ContentTypeFor(path);
  reply.file = std::move(file);
  reply.file_size = static_cast<std::uint64_t>(st.st_size);
  reply.modified = force_download ? 0 : st.st_mtime;
  return reply;
}

}  // namespace qh
