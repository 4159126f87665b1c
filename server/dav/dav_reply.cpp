/*
 * Builds complete raw HTTP answers for WebDAV. The status line uses the request's version,
 * followed by the caller's header lines, a Content-Type when there is a body, and a Content-Length
 * that is always present. The reply is marked to keep the connection open. Error answers wrap a
 * precondition element in DAV:error, while multistatus bodies name statuses with StatusLine, which
 * always says HTTP/1.1.
 */
#include "server/dav/dav_reply.h"

namespace qh {

std::string_view DavReason(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 207: return "Multi-Status";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 415: return "Unsupported Media Type";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 507: return "Insufficient Storage";
    // Any status not listed still gets a phrase.
    default: return "Unknown";
  }
}

std::string StatusLine(int status) {
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(DavReason(status));
}

Reply DavReply(std::string_view request_version, int status, std::string_view headers, std::string_view body,
               std::string_view content_type) {
  std::string bytes(request_version);
  bytes += ' ' + std::to_string(status) + ' ' + std::string(DavReason(status)) + "\r\n";
  bytes += headers;
  // A body-less answer, such as 204, gets no type but still gets "Content-Length: 0".
  if (!body.empty()) bytes += "Content-Type: " + std::string(content_type) + "\r\n";
  bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  bytes += body;
  Reply reply = Reply::Raw(std::move(bytes));
  // Made whole here, with its true length: the connection may carry more.
  reply.close = false;
  return reply;
}

Reply DavError(std::string_view request_version, int status, std::string_view condition_xml) {
  std::string body(kXmlDeclaration);
  body += "<D:error xmlns:D=\"DAV:\">";
  body += condition_xml;
  body += "</D:error>\n";
  // Sent with the default XML content type.
  return DavReply(request_version, status, {}, body);
}

}  // namespace qh
