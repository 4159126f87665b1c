// A request as the client sent it, read once and never changed afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace qh {

// What the headers say about the body that follows them.
enum class BodyFraming {
  kNone,          // no Content-Length and no Transfer-Encoding
  kLength,        // one readable, non-negative Content-Length
  kBadLength,     // unreadable, negative, or several that differ
  kChunked,       // Transfer-Encoding: chunked, and no Content-Length
  kBadTransfer,   // another transfer coding, several, or one beside a Content-Length
};

struct Request {
  std::string peer_address;  // the client address as ClientAddressText shows it
  bool secure = false;       // it came over TLS (the HTTPS listener)

  std::string method;                // first word of the request line, upper-cased
  std::string version = "HTTP/1.0";  // "HTTP/1.0" or "HTTP/1.1"; begins every status line
  bool bad_version = false;          // the request line named another version
  std::string path;                  // as sent (still percent-encoded), without the query
  std::string query;                 // the query, undecoded
  std::size_t header_line_count = 0;  // non-empty header lines so far
  // A line broke the field syntax: whitespace before the colon, or a control
  // byte (a CR not ending the line among them). Such a request is refused:
  // another reader of the same bytes could frame it differently.
  bool bad_field = false;
  int host_lines = 0;  // how many Host lines came

  std::string content_type;
  std::uint64_t content_length = 0;
  BodyFraming framing = BodyFraming::kNone;
  std::string accept, referer, accept_language, accept_encoding, user_agent, host, connection,
      expect, origin, sec_fetch_site;
  // For files: part of one, none if unchanged, or a refusal if changed.
  std::string range, if_range, if_modified_since, if_unmodified_since;
  std::string user_name, password;  // Basic credentials
  // WebDAV's lines: how deep, where to copy or move, whether to replace, the
  // lock conditions, the lock to release, the lock time asked for.
  std::string depth, destination, overwrite, if_conditions, lock_token, timeout;
  // The resumable upload protocol's lines (tus 1.0).
  std::string tus_resumable, upload_length, upload_offset, upload_metadata;

  std::string body;  // a POST body, once it has been read whole

  bool IsHead() const { return method == "HEAD"; }
  bool IsPost() const { return method == "POST"; }
  // A body follows the headers (a length above 0, or chunks).
  bool HasBody() const { return content_length > 0 || framing == BodyFraming::kChunked; }
  bool IsHttp11() const { return version == "HTTP/1.1"; }
  // An HTTP/1.1 client that waits for "100 Continue" before it sends the body.
  bool ExpectsContinue() const;
  // True when the connection may carry another request after this one's answer.
  bool WantsKeepAlive() const;
  // Empties it for the next request on the same connection, keeping the peer
  // and the room its texts had, so that a kept connection reads its next
  // request without asking the heap for any (a large body's room goes back).
  void ClearForNext();
};

}  // namespace qh
