/*
 * Turns one request's lines into the fields of a Request: the request line first, which resets it,
 * then each header line in turn. Header values are copied into fields matched by name prefix.
 * Content-Length and Transfer-Encoding lines instead move the body framing through its states, and
 * a Basic Authorization value is decoded into user name and password. A control byte or whitespace
 * before a colon sets bad_field, which stays set for the rest of the request.
 */
#include "server/http/request_reader.h"

#include "common/records/records.h"

namespace qh {

namespace {

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// The next space-delimited word after any spaces; line keeps what follows it.
std::string_view NextWord(std::string_view& line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  size_t space = line.find(' ');
  std::string_view word = line.substr(0, space);
  // Example: " /a?b HTTP/1.1" yields "/a?b" and leaves " HTTP/1.1", whose leading space the next
  // call skips; with no further space the rest becomes empty.
  line = space == std::string_view::npos ? std::string_view() : line.substr(space);
  return word;
}

void ReadCredentials(Request& request, std::string_view value) {
  value = Trim(value);
  // Skips the five bytes of the scheme word before the encoded text; a value of five bytes or
  // fewer leaves nothing to decode.
  value = Trim(value.size() > 5 ? value.substr(5) : std::string_view());
  std::string decoded = DecodeBase64(value);
  size_t colon = decoded.find(':');
  // With no colon the whole decoded text is the password and the user name is empty; with one,
  // only the first colon splits, so a password may hold colons.
  if (colon == std::string::npos) {
    request.user_name.clear();
    request.password = decoded;
  } else {
    request.user_name = decoded.substr(0, colon);
    request.password = decoded.substr(colon + 1);
  }
}

// Digits only: a sign, a space inside or anything after the number makes it unreadable.
bool ReadLength(std::string_view text, std::uint64_t& length) {
  text = Trim(text);
  // Nineteen digits at most keep the value below 10^19, under the 64-bit limit, so the sum cannot
  // overflow; "007" reads as 7.
  if (text.empty() || text.size() > 19) return false;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  length = n;
  return true;
}

void ReadContentLength(Request& request, std::string_view value) {
  std::uint64_t length = 0;
  if (request.framing == BodyFraming::kBadLength || request.framing == BodyFraming::kBadTransfer)
    return;
  // A length beside a transfer coding is how requests are smuggled past a proxy.
  if (request.framing == BodyFraming::kChunked) {
    request.framing = BodyFraming::kBadTransfer;
    return;
  }
  // Repeated equal lengths are taken: "10" then "10" stays kLength, while "10" then "12" becomes
  // kBadLength.
  if (!ReadLength(value, length) ||
      (request.framing == BodyFraming::kLength && length != request.content_length)) {
    request.framing = BodyFraming::kBadLength;
    return;
  }
  request.content_length = length;
  request.framing = BodyFraming::kLength;
}

// Only "chunked" alone, once, without a Content-Length frames a body we can read.
void ReadTransferEncoding(Request& request, std::string_view value) {
  // Only a first framing line can be chunked: a second Transfer-Encoding, or one after any
  // Content-Length, gives kBadTransfer.
  const bool alone = request.framing == BodyFraming::kNone;
  request.framing = alone && SameText(Trim(value), "chunked") ? BodyFraming::kChunked
                                                              : BodyFraming::kBadTransfer;
}

// A control byte, or a field name that ends in whitespace before its colon.
bool BreaksFieldSyntax(std::string_view line, size_t colon) {
  if (HoldsControlByte(line)) return true;
  if (colon == std::string_view::npos || colon == 0) return false;
  return line[colon - 1] == ' ' || line[colon - 1] == '\t';
}

}  // namespace

void ReadRequestLine(Request& request, std::string_view line) {
  // Resetting first makes each request line start a fresh request on a kept connection; header
  // lines can only add to bad_field after this.
  request.ClearForNext();
  request.bad_field = HoldsControlByte(line);
  size_t space = line.find(' ');
  request.method = AsciiUpper(line.substr(0, space));
  line = space == std::string_view::npos ? std::string_view() : line.substr(space);
  std::string_view path = NextWord(line);
  size_t question = path.find('?');
  if (question != std::string_view::npos) {
    request.query = std::string(path.substr(question + 1));
    path = path.substr(0, question);
  }
  request.path = std::string(path);
  // The version begins every status line sent back: only the two we speak are
  // taken, so that no client text is ever echoed there.
  std::string version = AsciiUpper(Trim(NextWord(line)));
  // An empty version, as in a line of method and path alone, counts as HTTP/1.0; the text is
  // upper-cased first, so "http/1.1" is taken too.
  if (version.empty() || version == "HTTP/1.0" || version == "HTTP/1.1") {
    request.version = version.empty() ? "HTTP/1.0" : version;
  } else {
    request.bad_version = true;
  }
}

void ReadHeaderLine(Request& request, std::string_view line) {
  ++request.header_line_count;
  size_t colon = line.find(':');
  if (BreaksFieldSyntax(line, colon)) request.bad_field = true;
  if (colon == std::string_view::npos) return;
  std::string value(TrimLeft(line.substr(colon + 1)));
  if (StartsWithText(line, "content-length:")) {
    ReadContentLength(request, value);
    return;
  }
  if (StartsWithText(line, "transfer-encoding:")) {
    ReadTransferEncoding(request, value);
    return;
  }
  // Host lines are counted apart from storing the value, so a repeated Host can be refused even
  // though the last one overwrites the field.
  if (StartsWithText(line, "Host:")) ++request.host_lines;
  struct Name {
    std::string_view prefix;
    std::string Request::*field;
  };
  static const Name kNames[] = {
      {"content-type:", &Request::content_type},
      {"Accept:", &Request::accept},
      {"Referer:", &Request::referer},
      {"Accept-Language:", &Request::accept_language},
      {"Accept-Encoding:", &Request::accept_encoding},
      {"User-Agent:", &Request::user_agent},
      {"Host:", &Request::host},
      {"Connection:", &Request::connection},
      {"expect:", &Request::expect},
      {"Origin:", &Request::origin},
      {"Sec-Fetch-Site:", &Request::sec_fetch_site},
      {"Range:", &Request::range},
      {"If-Range:", &Request::if_range},
      {"If-Modified-Since:", &Request::if_modified_since},
      {"If-Unmodified-Since:", &Request::if_unmodified_since},
      {"Depth:", &Request::depth},
      {"Destination:", &Request::destination},
      {"Overwrite:", &Request::overwrite},
      {"If:", &Request::if_conditions},
      {"Lock-Token:", &Request::lock_token},
      {"Timeout:", &Request::timeout},
      {"Tus-Resumable:", &Request::tus_resumable},
      {"Upload-Length:", &Request::upload_length},
      {"Upload-Offset:", &Request::upload_offset},
      {"Upload-Metadata:", &Request::upload_metadata},
  };
  // Each prefix ends in its colon, so "Accept:" does not match an "Accept-Language:" line, nor
  // "If:" an "If-Range:" line; a repeated name keeps the last line's value.
  for (const Name& name : kNames) {
    if (!StartsWithText(line, name.prefix)) continue;
    request.*name.field = value;
    return;
  }
  // Authorization is kept only as decoded credentials, and only when its value holds "Basic".
  if (StartsWithText(line, "Authorization:") && value.find("Basic") != std::string::npos)
    ReadCredentials(request, value);
}

bool HoldsControlByte(std::string_view line) {
  for (char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return true;
  }
  return false;
}

std::string DecodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') break;
    else continue;
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    // Each character adds six bits; once eight are held, the top eight go out. Example: "YTpi"
    // gives 24, 19, 41, 34 and decodes to "a:b".
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

}  // namespace qh
