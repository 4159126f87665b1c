#include "server/http/reply_writer.h"

#include <unistd.h>

#include "server/http/answers.h"
#include "server/http/content_types.h"
#include "server/http/file_part.h"

namespace qh {

namespace {

// Files up to this size travel in the same send as their header.
constexpr std::uint64_t kInlineFileSize = 16384;

std::string RefusalBytes(const Reply& reply, const std::string& version) {
  using R = Reply::Refusal;
  switch (reply.refusal) {
    case R::kBadRequest: return BadRequestAnswer(version);
    case R::kNotAuthorised: return NotAuthorisedAnswer(version, reply.path);
    case R::kLoginPage: return NotAuthorisedPageAnswer(version, reply.body);
    case R::kForbidden: return ForbiddenAnswer(version, reply.path);
    case R::kNotFound: return BuiltInNotFoundAnswer(version, reply.path);
    case R::kNotFoundPage: return NotFoundPageAnswer(version, reply.path, reply.page_head);
    case R::kLengthRequired: return LengthRequiredAnswer(version);
    case R::kTooLarge: return TooLargeAnswer(version);
    case R::kServerError: return ServerErrorAnswer(version);
    case R::kBusy: return BusyAnswer(version);
  }
  return ServerErrorAnswer(version);
}

std::string PageBytes(const Reply& reply, const std::string& version) {
  if (reply.no_cache) return PageAnswer(version, reply.body, reply.content_type);
  std::string out = version;
  out.append(" 200 OK\r\nContent-Type: ").append(reply.content_type.view());
  out.append("\r\nContent-Length: ").append(std::to_string(reply.body.size()));
  return out.append("\r\n\r\n").append(reply.body);
}

// The head of a body made while it is sent: its length is not known ahead.
std::string StreamHead(const Reply& reply, const std::string& version) {
  std::string out = version;
  out.append(" 200 OK\r\nContent-Type: ").append(reply.content_type.view()).append("\r\n");
  out.append(reply.stream_lines).append("Pragma: no-cache\r\nCache-Control: no-cache\r\n");
  if (version == "HTTP/1.1") out.append("Transfer-Encoding: chunked\r\n");
  return out.append("\r\n");
}

// Small parts go out with their header in one send.
void AddFile(Reply& reply, const FilePart& part, WireAnswer& out) {
  if (part.length <= kInlineFileSize) {
    const auto length = static_cast<std::size_t>(part.length);
    if (out.inline_capacity < length) {
      out.inline_room = std::make_unique_for_overwrite<char[]>(length);
      out.inline_capacity = length;
    }
    const ssize_t n =
        ::pread(reply.file.get(), out.inline_room.get(), length, static_cast<off_t>(part.first));
    out.inline_size = n < 0 ? 0 : static_cast<std::size_t>(n);
    // A file that shrank meanwhile: the short answer ends the connection.
    if (out.inline_size != length) out.short_file = true;
    return;
  }
  out.file = std::move(reply.file);
  out.file_offset = part.first;
  out.file_size = part.length;
}

// The whole file's head, the common case, is written into out's own room.
void AppendFileHead(std::string& out, const Reply& reply, const FilePart& part,
                    const Request& request) {
  const std::string& version = request.version;
  switch (part.kind) {
    case FilePart::Kind::kRange:
      out.append(PartialFileAnswerHeader(version, reply.content_type, part.first, part.length,
                                         reply.file_size, reply.modified));
      return;
    case FilePart::Kind::kNotModified: out.append(NotModifiedAnswer(version, reply.modified)); return;
    case FilePart::Kind::kUnsatisfiable:
      out.append(RangeNotSatisfiableAnswer(version, reply.file_size));
      return;
    case FilePart::Kind::kChangedSince: out.append(PreconditionFailedAnswer(version)); return;
    case FilePart::Kind::kWhole: break;
  }
  // A client that asked for a range learns that ranges are taken even when
  // this one was answered whole.
  const bool asked_for_range =
      !request.range.empty() && (request.method == "GET" || request.IsHead());
  AppendFileAnswerHeader(out, version, reply.content_type, reply.file_size, reply.modified,
                         asked_for_range);
}

// The lines that keep a visitor's file from running in a browser, and the
// type it goes out with: one a browser would run is sent as a download.
std::string InertLines(Reply& reply) {
  std::string lines = "X-Content-Type-Options: nosniff\r\nContent-Security-Policy: sandbox\r\n";
  if (!IsPassiveContentType(reply.content_type)) {
    reply.content_type = ContentType::Constant("application/octet-stream");
    lines += "Content-Disposition: attachment\r\n";
  }
  return lines;
}

// The Connection line goes last among the header lines.
void AddConnectionLine(std::string& head, size_t header_end, const Request& request,
                       ConnectionAfter after) {
  const char* line = nullptr;
  if (after == ConnectionAfter::kClose && request.version == "HTTP/1.1")
    line = "Connection: close\r\n";
  else if (after == ConnectionAfter::kKeepOpen && request.version != "HTTP/1.1")
    line = "Connection: keep-alive\r\n";
  if (line) head.insert(header_end, line);
}

}  // namespace

// Clients that send none of the lines get the whole file and the header they always got.
FilePart FilePartFor(const Reply& reply, const Request& request) {
  FilePart part;
  if (request.method == "GET" || request.IsHead())
    part = ChooseFilePart({request.range, request.if_range, request.if_modified_since,
                           reply.file_size, reply.modified, request.if_unmodified_since});
  if (part.kind == FilePart::Kind::kWhole) part.length = reply.file_size;
  return part;
}

std::string_view FileReplyStatus(const Reply& reply, const Request& request) {
  switch (FilePartFor(reply, request).kind) {
    case FilePart::Kind::kRange: return "206";
    case FilePart::Kind::kNotModified: return "304";
    case FilePart::Kind::kUnsatisfiable: return "416";
    case FilePart::Kind::kChangedSince: return "412";
    case FilePart::Kind::kWhole: break;
  }
  return "200";
}

WireAnswer WriteReply(Reply reply, const Request& request, ConnectionAfter after) {
  WireAnswer out;
  WriteReply(std::move(reply), request, after, out);
  return out;
}

void WriteReply(Reply reply, const Request& request, ConnectionAfter after, WireAnswer& out) {
  out.Clear();
  const std::string& version = request.version;
  std::string added_lines = reply.inert ? InertLines(reply) : std::string();
  if (!reply.etag.empty()) added_lines.append("ETag: ").append(reply.etag).append("\r\n");
  FilePart part;
  if (reply.kind == Reply::Kind::kFile) {
    part = FilePartFor(reply, request);
    AppendFileHead(out.head, reply, part, request);
  } else if (reply.kind == Reply::Kind::kPage) {
    out.head = PageBytes(reply, version);
  } else if (reply.kind == Reply::Kind::kMoved) {
    out.head = MovedAnswer(version, reply.path);
  } else if (reply.kind == Reply::Kind::kStream) {
    out.head = StreamHead(reply, version);
  } else if (reply.kind == Reply::Kind::kRaw) {
    out.head = std::move(reply.body);
  } else {
    out.head = RefusalBytes(reply, version);
  }
  const size_t blank_line = out.head.find("\r\n\r\n");
  // Raw bytes without a header end are sent as they are.
  if (blank_line == std::string::npos) return;
  const size_t header_end = blank_line + 2 + added_lines.size();
  out.head.insert(blank_line + 2, added_lines);
  if (request.IsHead()) out.head.resize(header_end + 2);
  else if (reply.kind == Reply::Kind::kFile && part.length > 0) AddFile(reply, part, out);
  else if (reply.kind == Reply::Kind::kStream) out.stream.emplace(std::move(reply.stream), version == "HTTP/1.1");
  AddConnectionLine(out.head, header_end, request, after);
}

void WireAnswer::Clear() {
  // A large page's room goes back; a file answer's head is kept for the next.
  if (head.capacity() > kInlineFileSize * 2)
    std::string().swap(head);
  else
    head.clear();
  inline_size = 0;
  file.Reset();
  file_offset = file_size = 0;
  short_file = false;
  stream.reset();
}

}  // namespace qh
