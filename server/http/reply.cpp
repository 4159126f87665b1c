/*
 * Builds the Reply values a handler returns and owns the FileHandle descriptors they carry. Each
 * factory starts from a default Reply (kind kRefusal, refusal kNotFound, no_cache on) and sets
 * only the fields its kind needs; Status maps the result back to the code the reply writer sends.
 * A FileHandle closes its descriptor itself unless a keeper shares it, in which case the keeper
 * closes it.
 */
#include "server/http/reply.h"

#include <unistd.h>

#include <utility>

namespace qh {

// The keeper being set is what tells Reset to leave fd open.
FileHandle FileHandle::Shared(int fd, std::shared_ptr<const void> keeper, const struct stat* status) {
  FileHandle handle(fd);
  handle.keeper_ = std::move(keeper);
  handle.status_ = status;
  return handle;
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      keeper_(std::move(other.keeper_)),
      status_(std::exchange(other.status_, nullptr)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    // Releases this handle's own descriptor, or its share of a keeper, before taking the other's.
    Reset();
    fd_ = std::exchange(other.fd_, -1);
    keeper_ = std::move(other.keeper_);
    status_ = std::exchange(other.status_, nullptr);
  }
  return *this;
}

void FileHandle::Reset() {
  // A shared descriptor is never closed here; dropping keeper_ only gives up this holder's share.
  if (fd_ >= 0 && !keeper_) ::close(fd_);
  fd_ = -1;
  keeper_.reset();
  status_ = nullptr;
}

Reply Reply::Page(std::string body, ContentType content_type) {
  Reply reply;
  reply.kind = Kind::kPage;
  reply.body = std::move(body);
  reply.content_type = std::move(content_type);
  return reply;
}

Reply Reply::CachedPage(std::string body, std::string content_type) {
  Reply reply = Page(std::move(body), std::move(content_type));
  // Page leaves no_cache at its default of true; only this factory turns it off.
  reply.no_cache = false;
  return reply;
}

Reply Reply::Refuse(Refusal refusal, std::string path) {
  // kind keeps its default, kRefusal.
  Reply reply;
  reply.refusal = refusal;
  reply.path = std::move(path);
  // A refusal of a malformed request leaves unread bytes behind.
  reply.close = refusal == Refusal::kBadRequest || refusal == Refusal::kLengthRequired ||
                refusal == Refusal::kTooLarge;
  return reply;
}

Reply Reply::LoginRefusal(std::string page) {
  Reply reply = Refuse(Refusal::kLoginPage);
  reply.body = std::move(page);
  return reply;
}

Reply Reply::Raw(std::string bytes) {
  Reply reply;
  reply.kind = Kind::kRaw;
  reply.body = std::move(bytes);
  reply.close = true;
  return reply;
}

Reply Reply::Stream(std::unique_ptr<ReplyStream> stream, ContentType type, std::string lines) {
  Reply reply;
  reply.kind = Kind::kStream;
  reply.stream = std::move(stream);
  reply.content_type = std::move(type);
  reply.stream_lines = std::move(lines);
  return reply;
}

Reply Reply::Moved(std::string location) {
  Reply reply;
  reply.kind = Kind::kMoved;
  reply.path = std::move(location);
  return reply;
}

int Reply::Status() const {
  if (kind == Kind::kRaw) {
    // "HTTP/1.x NNN ...": the code the bytes themselves announce.
    const size_t space = body.find(' ');
    // Example: "HTTP/1.1 404 Not Found" has its first space at 8, digits at 9 to 11, so 404; a
    // body with fewer than three bytes after the space, or a non-digit among them, counts as 200.
    if (space != std::string::npos && body.size() >= space + 4) {
      int code = 0;
      for (size_t i = space + 1; i < space + 4; ++i) {
        if (body[i] < '0' || body[i] > '9') return 200;
        code = code * 10 + (body[i] - '0');
      }
      return code;
    }
    return 200;
  }
  if (kind == Kind::kMoved) return 301;
  // kFile reports 200 here even when FileReplyStatus would give 206, 304, 412 or 416 for a range.
  if (kind != Kind::kRefusal) return 200;
  switch (refusal) {
    case Refusal::kBadRequest: return 400;
    case Refusal::kNotAuthorised:
    case Refusal::kLoginPage: return 401;
    case Refusal::kForbidden: return 403;
    case Refusal::kNotFound:
    case Refusal::kNotFoundPage: return 404;
    case Refusal::kLengthRequired: return 411;
    case Refusal::kTooLarge: return 413;
    case Refusal::kServerError: return 500;
    case Refusal::kBusy: return 503;
  }
  return 500;
}

}  // namespace qh
