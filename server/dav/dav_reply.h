// The answers of WebDAV: any status with its own header lines and body, made
// whole here and sent as they are on a connection that stays open.
#pragma once

#include <string>
#include <string_view>

#include "server/http/reply.h"

namespace qh {

// The reason phrase of a status WebDAV answers with.
std::string_view DavReason(int status);

// The answer for request_version ("HTTP/1.0" or "HTTP/1.1"): status line,
// extra header lines (each ending in CR LF), the length and, when the body
// is not empty, its type.
Reply DavReply(std::string_view request_version, int status, std::string_view headers = {},
               std::string_view body = {}, std::string_view content_type = "application/xml; charset=utf-8");

// A status with a DAV:error body naming the precondition that failed.
Reply DavError(std::string_view request_version, int status, std::string_view condition_xml);

// "HTTP/1.1 404 Not Found", as a multistatus names a status.
std::string StatusLine(int status);

inline constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

}  // namespace qh
