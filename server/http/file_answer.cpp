#include "server/http/file_answer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <string_view>

#include "common/support/utf8.h"
#include "server/http/content_types.h"

namespace qh {

namespace {

// How much of a plain-text file is read to tell its encoding.
constexpr size_t kSniffBytes = 4096;

// The head without a sequence that the read cut off at its end.
std::string_view WithoutCutSequence(std::string_view head) {
  for (size_t back = 1; back <= 3 && back <= head.size(); ++back) {
    const auto c = static_cast<unsigned char>(head[head.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return back < needed ? head.substr(0, head.size() - back) : head;
  }
  return head;
}

// Without a charset, browsers read text/plain as windows-1252, which garbles
// every accented letter of a UTF-8 file (as files are here). A file whose
// beginning is well-formed UTF-8 is declared so; any other keeps the plain type
// and is left to the browser.
const char* PlainTextType(int fd) {
  char buffer[kSniffBytes];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  if (n < 0) return "text/plain";
  std::string_view head(buffer, static_cast<size_t>(n));
  if (head.size() == sizeof buffer) head = WithoutCutSequence(head);
  return IsValidUtf8(head) ? "text/plain; charset=utf-8" : "text/plain";
}

}  // namespace

std::optional<Reply> FileReplyFor(FileHandle file, const std::string& path, bool force_download) {
  // The file may well exist: the process is out of descriptors for now.
  if (!file && (errno == EMFILE || errno == ENFILE || errno == ENOMEM))
    return Reply::Refuse(Reply::Refusal::kBusy);
  if (!file) return std::nullopt;
  // A file kept open between requests was checked as it was handed out.
  struct stat st {};
  if (const struct stat* checked = file.checked_status())
    st = *checked;
  else if (::fstat(file.get(), &st) != 0)
    return std::nullopt;
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  Reply reply;
  reply.kind = Reply::Kind::kFile;
  reply.content_type = ContentType::Constant(ContentTypeFor(path));
  if (reply.content_type.view() == "text/plain")
    reply.content_type = ContentType::Constant(PlainTextType(file.get()));
  reply.file = std::move(file);
  reply.file_size = static_cast<std::uint64_t>(st.st_size);
  reply.modified = force_download ? 0 : st.st_mtime;
  return reply;
}

}  // namespace qh
