// A request as the client sent it, read once and never changed afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qh {

// What the headers say about the body that follows them.
enum class BodyFraming {
  kNone,          // no Content-Length and no Transfer-Encoding
  kLength,        // one readable, non-negative Content-Length
  kBadLength,     // unreadable, negative, or several that differ
  kChunked,       // Transfer-Encoding (we take no chunked bodies)
};

struct Request {
  std::string peer_address;  // the client address as ClientAddressText shows it
  bool secure = false;       // it came over TLS (the HTTPS listener)

  std::string method;                // first word of the request line, upper-cased
  std::string version = "HTTP/1.0";  // "HTTP/1.0" or "HTTP/1.1"; begins every status line
  bool bad_version = false;          // the request line named another version
  std::string path;                  // as sent (still percent-encoded), without the query
  std::string query;                 // the query, undecoded
  std::vector<std::string> header_lines;

  std::string content_type;
  std::uint64_t content_length = 0;
  BodyFraming framing = BodyFraming::kNone;
  std::string accept, referer, accept_language, accept_encoding, user_agent, host, connection,
      expect, origin, sec_fetch_site;
  std::string range, if_range, if_modified_since;  // for files: part of one, or none if unchanged
  std::string user_name, password;  // Basic credentials

  std::string body;  // a POST body, once it has been read whole

  bool IsHead() const { return method == "HEAD"; }
  bool IsPost() const { return method == "POST"; }
  // True when the connection may carry another request after this one's answer.
  bool WantsKeepAlive() const;
};

}  // namespace qh
