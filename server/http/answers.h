// The standard answers: status line, header lines and body, byte for byte.
// Every status line begins with the request's own protocol version text.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "common/html/html_page.h"

namespace qh {

// "Mon, 02 Mar 2026 14:03:09 GMT" for a time in seconds since the epoch.
std::string HttpDate(std::time_t seconds);
// The same, appended to out.
void AppendHttpDate(std::string& out, std::time_t seconds);

// A generated page: 200, the content type, length and the two no-cache lines.
std::string PageAnswer(std::string_view version, std::string_view body,
                       std::string_view content_type = kHtmlContentType);

// The header of a file answer; Last-Modified only when modified is not 0,
// "Accept-Ranges: bytes" only when accept_ranges is set.
std::string FileAnswerHeader(std::string_view version, std::string_view content_type,
                             std::uint64_t size, std::time_t modified, bool accept_ranges = false);
// The same, appended to out (which keeps its room from answer to answer).
void AppendFileAnswerHeader(std::string& out, std::string_view version,
                            std::string_view content_type, std::uint64_t size,
                            std::time_t modified, bool accept_ranges);
// 206 for bytes first .. first + length - 1 of a file of size bytes.
std::string PartialFileAnswerHeader(std::string_view version, std::string_view content_type,
                                    std::uint64_t first, std::uint64_t length,
                                    std::uint64_t size, std::time_t modified);
// 304 for a file unchanged since the time the client gave.
std::string NotModifiedAnswer(std::string_view version, std::time_t modified);
// 412 for a file changed since the time the client gave.
std::string PreconditionFailedAnswer(std::string_view version);
// 416 for a range that starts past the end of a file of size bytes.
std::string RangeNotSatisfiableAnswer(std::string_view version, std::uint64_t size);

// The not-found answer of a connection without a not-found handler.
std::string BuiltInNotFoundAnswer(std::string_view version, std::string_view path);
// The service's not-found page, padded with comments so browsers show it;
// head (the style's, usually empty) goes before </HEAD>.
std::string NotFoundPageAnswer(std::string_view version, std::string_view path,
                               std::string_view head = {});
// 401 with the fixed realm.
std::string NotAuthorisedAnswer(std::string_view version, std::string_view path);
// 401 with a page as its body (the log-in page).
std::string NotAuthorisedPageAnswer(std::string_view version, std::string_view page);
// 403 for a refused client address.
std::string ForbiddenAnswer(std::string_view version, std::string_view path);
// 400 for a request that breaks the size bounds or cannot be read.
std::string BadRequestAnswer(std::string_view version);
// 411 for a POST whose body length is not given.
std::string LengthRequiredAnswer(std::string_view version);
// 413 for a body longer than the configured bound.
std::string TooLargeAnswer(std::string_view version);
// 500 for a request whose handling failed.
std::string ServerErrorAnswer(std::string_view version);
// 301 to location, an absolute address made by us (never client text unchecked).
std::string MovedAnswer(std::string_view version, std::string_view location);
// 503 with "Retry-After: 1": the work the request needs is queued too deep.
std::string BusyAnswer(std::string_view version);

// The 588 characters of comments in front of the not-found page.
const std::string& NotFoundFiller();

}  // namespace qh
