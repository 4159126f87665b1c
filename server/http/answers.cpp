/*
 * Builds each HTTP answer as one string, from the status line to the blank line and any body,
 * ready to be written as it is. Error pages go through WithLength, which adds the content type and
 * length. File answers give only the header, and the body is sent after it. Dates come from
 * FormatHttpDate through a per-thread cache in AppendHttpDate, which the file, partial and 304
 * answers share.
 */
#include "server/http/answers.h"

#include <charconv>
#include <cstdio>

#include "common/html/html_escape.h"
#include "common/html/html_page.h"

namespace qh {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// Each line of extra_headers must already end with CRLF, as kRealmLine and the Location line do.
// Content-Length counts the body's bytes, so a 120-byte page gives Content-Length: 120.
std::string WithLength(std::string_view version, std::string_view status,
                       std::string_view extra_headers, std::string_view body) {
  std::string out;
  out.reserve(160 + body.size());
  out.append(version).append(" ").append(status).append(kCrLf);
  out.append(extra_headers);
  out.append("Content-Type: ").append(HtmlContentTypeFor(body)).append(kCrLf);
  out.append("Content-Length: ");
  out.append(std::to_string(body.size())).append(kCrLf).append(kCrLf);
  out.append(body);
  return out;
}

constexpr std::string_view kAcceptRangesLine = "Accept-Ranges: bytes\r\n";

// Sent with every 401 answer so the browser asks for Basic credentials.
const char* const kRealmLine = "WWW-Authenticate: Basic realm=\"quillhaven\"\r\n";

}  // namespace

namespace {

// Written digit by digit: the printf family costs more than the rest of a
// header together.
std::string FormatHttpDate(std::time_t seconds) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  struct tm tm {};
  // gmtime_r fills the local tm with UTC fields, as HTTP dates are in GMT, and uses no shared
  // storage.
  gmtime_r(&seconds, &tm);
  const int year = tm.tm_year + 1900;
  // The digit writer puts out a four-digit year as two pairs, so a year outside 0..9999 goes
  // through snprintf instead.
  if (year < 0 || year > 9999) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday],
                  tm.tm_mday, kMonths[tm.tm_mon], year, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
  }
  // Writes n as two digits, so n must be 0..99, and every field below is: 2026 is split into 20
  // and 26.
  auto two = [](std::string& out, int n) {
    out += static_cast<char>('0' + n / 10);
    out += static_cast<char>('0' + n % 10);
  };
  std::string out;
  // 29 is the length of each date written here, as in Mon, 02 Mar 2026 14:03:09 GMT.
  out.reserve(29);
  out.append(kDays[tm.tm_wday]).append(", ");
  two(out, tm.tm_mday);
  out.append(" ").append(kMonths[tm.tm_mon]).append(" ");
  two(out, year / 100);
  two(out, year % 100);
  out += ' ';
  two(out, tm.tm_hour);
  out += ':';
  two(out, tm.tm_min);
  out += ':';
  two(out, tm.tm_sec);
  out.append(" GMT");
  return out;
}

}  // namespace

// A file answer needs one of these per request, and the same file is asked
// for again and again: each thread keeps the last one it wrote, and it is
// copied into the header without a string of its own.
void AppendHttpDate(std::string& out, std::time_t seconds) {
  thread_local std::time_t last_seconds = -1;
  thread_local std::string last_text;
  // The empty test covers the first call: without it, seconds of -1 would match the starting
  // last_seconds and return the empty text.
  if (seconds != last_seconds || last_text.empty()) {
    last_text = FormatHttpDate(seconds);
    last_seconds = seconds;
  }
  out.append(last_text);
}

std::string HttpDate(std::time_t seconds) {
  std::string text;
  AppendHttpDate(text, seconds);
  return text;
}

std::string PageAnswer(std::string_view version, std::string_view body,
                       std::string_view content_type) {
  std::string out;
  out.reserve(140 + body.size());
  out.append(version).append(" 200 OK\r\nContent-Type: ").append(content_type).append(kCrLf);
  out.append("Content-Length: ").append(std::to_string(body.size())).append(kCrLf);
  // These lines keep clients from reusing a generated page on a later request.
  out.append("Pragma: no-cache\r\nCache-Control: no-cache\r\n\r\n");
  out.append(body);
  return out;
}

std::string FileAnswerHeader(std::string_view version, std::string_view content_type,
                             std::uint64_t size, std::time_t modified, bool accept_ranges) {
  std::string out;
  out.reserve(140);
  AppendFileAnswerHeader(out, version, content_type, size, modified, accept_ranges);
  return out;
}

void AppendFileAnswerHeader(std::string& out, std::string_view version,
                            std::string_view content_type, std::uint64_t size,
                            std::time_t modified, bool accept_ranges) {
  char digits[24];
  // 24 characters hold any uint64 in decimal, which is at most 20 digits. to_chars writes no
  // terminator, so the length comes from its end pointer.
  const char* digits_end = std::to_chars(digits, digits + sizeof digits, size).ptr;
  const auto digits_length = static_cast<std::size_t>(digits_end - digits);
  out.append(version).append(" 200 OK\r\nContent-Type: ").append(content_type).append(kCrLf);
  out.append("Content-Length: ").append(digits, digits_length).append(kCrLf);
  // A time of 0 leaves the line out rather than sending the date of the epoch.
  if (modified != 0) {
    out.append("Last-Modified: ");
    AppendHttpDate(out, modified);
    out.append(kCrLf);
  }
  if (accept_ranges) out.append(kAcceptRangesLine);
  // The blank line closes the header, and the caller sends the file's bytes after it.
  out.append(kCrLf);
}

std::string PartialFileAnswerHeader(std::string_view version, std::string_view content_type,
                                    std::uint64_t first, std::uint64_t length,
                                    std::uint64_t size, std::time_t modified) {
  std::string out;
  out.reserve(200);
  out.append(version).append(" 206 Partial Content\r\nContent-Type: ").append(content_type);
  out.append(kCrLf).append("Content-Length: ").append(std::to_string(length)).append(kCrLf);
  out.append("Content-Range: bytes ").append(std::to_string(first)).append("-");
  // The last byte is first + length - 1, so first 100 and length 50 of a 1000-byte file give bytes
  // 100-149/1000.
  out.append(std::to_string(first + length - 1)).append("/").append(std::to_string(size));
  out.append(kCrLf);
  if (modified != 0) {
    out.append("Last-Modified: ");
    AppendHttpDate(out, modified);
    out.append(kCrLf);
  }
  // Accept-Ranges is always sent here, as this answer is itself a range.
  out.append(kAcceptRangesLine).append(kCrLf);
  return out;
}

std::string NotModifiedAnswer(std::string_view version, std::time_t modified) {
  std::string out(version);
  out.append(" 304 Not Modified\r\nLast-Modified: ");
  AppendHttpDate(out, modified);
  // A 304 carries no body, so no Content-Length is written and the header ends with the blank
  // line.
  out.append(kCrLf);
  out.append(kCrLf);
  return out;
}

std::string PreconditionFailedAnswer(std::string_view version) {
  std::string out(version);
  // Content-Length: 0 tells the client the empty body is complete.
  out.append(" 412 Precondition Failed\r\nContent-Length: 0\r\n\r\n");
  return out;
}

std::string RangeNotSatisfiableAnswer(std::string_view version, std::uint64_t size) {
  std::string out(version);
  out.append(" 416 Range Not Satisfiable\r\nContent-Range: bytes */");
  out.append(std::to_string(size)).append(kCrLf).append(kAcceptRangesLine);
  out.append("Content-Length: 0\r\n\r\n");
  return out;
}

std::string BuiltInNotFoundAnswer(std::string_view version, std::string_view path) {
  std::string body = "<HTML><HEAD><TITLE>404 Not Found</TITLE></HEAD><BODY><H1>404 Not Found</H1>"
                     "The requested URL ";
  // The requested path is client text, so it is escaped before it goes into the page.
  body.append(HtmlEscape(path)).append(" was not found on this server.<P></BODY></HTML>\r\n");
  return WithLength(version, "404 Not Found", {}, body);
}

const std::string& NotFoundFiller() {
  // Built once, on first use, and the same string is returned to every caller after that.
  static const std::string filler = [] {
    // Four comments of 147 characters each.
    const std::string text =
        "This page is long on purpose: browsers replace short error pages with their own, "
        "and this one should be seen as the site sent it. ";
    std::string out;
    for (int i = 0; i < 4; ++i) {
      std::string comment = "<!-- " + text;
      // Each comment is cut or padded with '-' to 143 characters, and " -->" adds 4 to make 147;
      // four of them give the 588 the header promises.
      comment.resize(147 - 4, '-');
      comment += " -->";
      out += comment;
    }
    return out;
  }();
  return filler;
}

std::string NotFoundPageAnswer(std::string_view version, std::string_view path, std::string_view head) {
  // The filler goes first, ahead of <HTML>, so it lengthens the page without changing what is
  // shown.
  std::string body = NotFoundFiller();
  body.append("<HTML><HEAD><TITLE>Quillhaven File Not Found</TITLE>").append(head).append("</HEAD>");
  body.append("<BODY><H1>404  Not Found</H1>The requested URL ");
  body.append(HtmlEscape(path)).append(" was not found on this Quillhaven.<P></BODY></HTML>\r\n");
  return WithLength(version, "404 Not Found", {}, body);
}

std::string NotAuthorisedAnswer(std::string_view version, std::string_view path) {
  std::string body =
      "<HTML><HEAD><TITLE>401 Access Denied</TITLE></HEAD><BODY><H1>401 Access Denied</H1>"
      "The requested URL ";
  body.append(HtmlEscape(path)).append(" requires user authentication.<P></BODY></HTML>\r\n");
  // kRealmLine is passed as the extra header so the browser asks for a name and password.
  return WithLength(version, "401 Access Denied", kRealmLine, body);
}

std::string NotAuthorisedPageAnswer(std::string_view version, std::string_view page) {
  return WithLength(version, "401 Access Denied", kRealmLine, page);
}

std::string ForbiddenAnswer(std::string_view version, std::string_view path) {
  std::string body =
      "<HTML><HEAD><TITLE>403 Access Denied</TITLE></HEAD><BODY><H1>403 Access Denied</H1>"
      "Access to the requested URL ";
  body.append(HtmlEscape(path)).append(" is forbidden.<P></BODY></HTML>\r\n");
  return WithLength(version, "403 Access Denied", {}, body);
}

std::string BadRequestAnswer(std::string_view version) {
  return WithLength(version, "400 Bad Request", {},
                    "<HTML><HEAD><TITLE>400 Bad Request</TITLE></HEAD><BODY><H1>400 Bad Request"
                    "</H1>The request could not be read.<P></BODY></HTML>\r\n");
}

std::string TooLargeAnswer(std::string_view version) {
  return WithLength(version, "413 Request Entity Too Large", {},
                    "<HTML><HEAD><TITLE>413 Request Entity Too Large</TITLE></HEAD><BODY><H1>413 "
                    "Request Entity Too Large</H1>The request body is larger than this server "
                    "accepts.<P></BODY></HTML>\r\n");
}

std::string LengthRequiredAnswer(std::string_view version) {
  return WithLength(version, "411 Length Required", {},
                    "<HTML><HEAD><TITLE>411 Length Required</TITLE></HEAD><BODY><H1>411 Length "
                    "Required</H1>A request body needs its Content-Length.<P></BODY></HTML>\r\n");
}

std::string ServerErrorAnswer(std::string_view version) {
  return WithLength(version, "500 Internal Server Error", {},
                    "<HTML><HEAD><TITLE>500 Internal Server Error</TITLE></HEAD><BODY><H1>500 "
                    "Internal Server Error</H1>The request could not be answered.<P></BODY>"
                    "</HTML>\r\n");
}

std::string MovedAnswer(std::string_view version, std::string_view location) {
  // The Location line is ended with CRLF here, as WithLength expects of extra headers.
  const std::string header = "Location: " + std::string(location) + std::string(kCrLf);
  return WithLength(version, "301 Moved Permanently", header,
                    "<HTML><HEAD><TITLE>301 Moved Permanently</TITLE></HEAD><BODY><H1>301 Moved "
                    "Permanently</H1>This site is served over HTTPS.<P></BODY></HTML>\r\n");
}

std::string BusyAnswer(std::string_view version) {
  // Retry-After: 1 asks the client to wait a second before it tries again.
  return WithLength(version, "503 Service Unavailable", "Retry-After: 1\r\n",
                    "<HTML><HEAD><TITLE>503 Service Unavailable</TITLE></HEAD><BODY><H1>503 "
                    "Service Unavailable</H1>The server is busy; please try again in a moment."
                    "<P></BODY></HTML>\r\n");
}

}  // namespace qh
