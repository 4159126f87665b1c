// What a handler answers: a file to send, a page of bytes with its type, or a
// refusal with its status. The reply writer turns it into bytes.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "common/html/html_page.h"
#include "server/http/reply_stream.h"

namespace qh {

// An open file that closes itself; or one holder of a descriptor that
// others hold too (a file kept open between requests), which stays open
// while any holder lives. A shared descriptor's file position is common to
// all its holders: read it only at explicit offsets (pread, sendfile with an
// offset).
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  // Holds fd, which keeper keeps open; status is the file's status as the
  // keeper checked it in handing it out, kept by the keeper.
  static FileHandle Shared(int fd, std::shared_ptr<const void> keeper, const struct stat* status);
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset();
  // A shared handle's status as checked when it was handed out, sparing its
  // holder an fstat; nullptr for a handle of its own.
  const struct stat* checked_status() const { return status_; }

 private:
  int fd_ = -1;
  std::shared_ptr<const void> keeper_;  // set: fd_ is the keeper's to close
  const struct stat* status_ = nullptr;
};

// A reply's content type. The program's own types are constants, held without
// a copy, so that a reply allocates nothing for them; a type made at run time
// is kept as text of its own.
class ContentType {
 public:
  ContentType() = default;  // HTML
  ContentType(std::string made) : made_(std::move(made)), is_made_(true) {}
  ContentType(const char*) = delete;  // a constant says so: Constant()
  // text lives as long as the program (a literal).
  static ContentType Constant(std::string_view text) {
    ContentType type;
    type.constant_ = text;
    return type;
  }
  std::string_view view() const { return is_made_ ? std::string_view(made_) : constant_; }
  operator std::string_view() const { return view(); }

 private:
  std::string_view constant_ = kHtmlContentType;
  std::string made_;
  bool is_made_ = false;
};

struct Reply {
  enum class Kind { kFile, kPage, kRefusal, kRaw, kMoved, kStream };
  // The refusals; each has its own fixed page.
  enum class Refusal {
    kBadRequest,       // 400
    kNotAuthorised,    // 401 with the realm
    kLoginPage,        // 401 with the realm and `body` (the log-in page) as its page
    kForbidden,        // 403
    kNotFound,         // 404, the short built-in page
    kNotFoundPage,     // 404, the service's padded page
    kLengthRequired,   // 411
    kTooLarge,         // 413
    kServerError,      // 500
    kBusy,             // 503 with Retry-After
  };

  Kind kind = Kind::kRefusal;
  Refusal refusal = Refusal::kNotFound;
  std::string path;  // the path a refusal page names, or where a move leads
  std::string page_head;  // kNotFoundPage: the style's markup for the page's head

  std::string body;                       // a page, or the log-in page of kLoginPage
  ContentType content_type;               // of a page or a file
  bool no_cache = true;                   // a page carries the two no-cache lines

  FileHandle file;             // a file answer's open file
  std::uint64_t file_size = 0;
  std::time_t modified = 0;    // Last-Modified, when not 0

  // kStream: the body, made while it is sent, and the header lines that go
  // with it (each ending in CR LF) beside its type and the no-cache lines.
  std::unique_ptr<ReplyStream> stream;
  std::string stream_lines;

  bool close = false;  // the connection ends after this reply
  // Bytes someone other than the owner could have written (an upload). The
  // reply writer sends them so that no browser runs them from this site:
  // never sniffed, sandboxed, and anything a browser would render as a
  // document or script as a download.
  bool inert = false;
  std::string etag;  // sent as the ETag line when set (WebDAV's files)

  static Reply Page(std::string body, ContentType content_type = {});
  // A page without the no-cache lines (pictures made on demand).
  static Reply CachedPage(std::string body, std::string content_type);
  static Reply Refuse(Refusal refusal, std::string path = {});
  static Reply LoginRefusal(std::string page);
  // Complete answer bytes made elsewhere (a plug-in's answer stream), sent as
  // they are. Their length cannot be trusted, so the connection ends after them.
  static Reply Raw(std::string bytes);
  // 200 with a body made while it is sent: chunked for HTTP/1.1; an HTTP/1.0
  // answer ends with its connection (the caller sets close).
  static Reply Stream(std::unique_ptr<ReplyStream> stream, ContentType type, std::string lines);
  // 301 to the absolute address location.
  static Reply Moved(std::string location);

  // The status line's code, for logs and tests.
  int Status() const;
};

}  // namespace qh
