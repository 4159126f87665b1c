#include "server/http/request_reader.h"

#include "common/records.h"
#include "server/http/url.h"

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
  line = space == std::string_view::npos ? std::string_view() : line.substr(space);
  return word;
}

// Repeatedly deletes the first occurrence (all but its first keep characters).
// A deletion can only create a new occurrence that starts a few characters
// earlier, so the search resumes there instead of at the start.
void DeleteEvery(std::string& path, std::string_view what, size_t keep) {
  size_t pos = 0;
  while ((pos = path.find(what, pos)) != std::string::npos) {
    path.erase(pos + keep, what.size() - keep);
    pos = pos >= what.size() ? pos - what.size() : 0;
  }
}

bool HasParentSegment(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (path.substr(start, end == std::string_view::npos ? path.npos : end - start) == "..")
      return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

void ReadCredentials(THttpConnection& request, std::string_view value) {
  value = Trim(value);
  value = Trim(value.size() > 5 ? value.substr(5) : std::string_view());
  std::string decoded = DecodeBase64(value);
  size_t colon = decoded.find(':');
  if (colon == std::string::npos) {
    request.UserName.clear();
    request.Password = decoded;
  } else {
    request.UserName = decoded.substr(0, colon);
    request.Password = decoded.substr(colon + 1);
  }
}

}  // namespace

void ReadRequestLine(THttpConnection& request, std::string_view line) {
  request.ClearRequest();
  size_t space = line.find(' ');
  request.method = AsciiUpper(line.substr(0, space));
  line = space == std::string_view::npos ? std::string_view() : line.substr(space);
  std::string_view path = NextWord(line);
  size_t question = path.find('?');
  if (question != std::string_view::npos) {
    request.Params = std::string(path.substr(question + 1));
    path = path.substr(0, question);
  }
  request.Path = std::string(path);
  std::string version = AsciiUpper(Trim(NextWord(line)));
  request.version = version.empty() ? "HTTP/1.0" : version;
}

void ReadHeaderLine(THttpConnection& request, std::string_view line) {
  request.header_lines.emplace_back(line);
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string value(TrimLeft(line.substr(colon + 1)));
  // A bad number leaves the length as it was.
  if (StartsWithText(line, "content-length:")) {
    try {
      size_t used = 0;
      long long n = std::stoll(value, &used);
      if (n >= 0) request.request_content_length = n;
    } catch (...) {
    }
    return;
  }
  struct Name {
    std::string_view prefix;
    std::string THttpConnection::*field;
  };
  static const Name kNames[] = {
      {"content-type:", &THttpConnection::request_content_type},
      {"Accept:", &THttpConnection::accept},
      {"Referer:", &THttpConnection::referer},
      {"Accept-Language:", &THttpConnection::accept_language},
      {"Accept-Encoding:", &THttpConnection::accept_encoding},
      {"User-Agent:", &THttpConnection::user_agent},
      {"Host:", &THttpConnection::host},
      {"Connection:", &THttpConnection::connection},
      {"expect:", &THttpConnection::expect},
  };
  for (const Name& name : kNames) {
    if (!StartsWithText(line, name.prefix)) continue;
    request.*name.field = value;
    if (name.field == &THttpConnection::accept) {
      request.wml = value.find("wml") != std::string::npos;
      // Every desktop browser accepts application/xhtml+xml today; only a
      // client that also speaks WML is taken for a phone by it.
      if (value.find("application/vnd.wap.xhtml+xml") != std::string::npos ||
          (request.wml && value.find("application/xhtml+xml") != std::string::npos))
        request.xhtml_mobile = true;
    } else if (name.field == &THttpConnection::user_agent) {
      if (value.find("UP.Browser/6") != std::string::npos) request.xhtml_mobile = true;
    }
    return;
  }
  if (StartsWithText(line, "Authorization:") && value.find("Basic") != std::string::npos)
    ReadCredentials(request, value);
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
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

std::string CleanPath(std::string_view decoded_path) {
  std::string path(decoded_path);
  for (char& c : path)
    if (c == '\\') c = '/';
  DeleteEvery(path, "//", 1);
  DeleteEvery(path, "../", 0);
  DeleteEvery(path, "./", 0);
  return path;
}

std::string JoinInside(std::string_view folder, std::string_view sub_path) {
  std::string rel = CleanPath(UrlDecodePath(sub_path));
  if (HasParentSegment(rel)) return {};
  std::string out(folder);
  if (!out.empty() && out.back() == '/' && !rel.empty() && rel.front() == '/') out.pop_back();
  if (rel.empty() || rel.front() != '/') {
    if (out.empty() || out.back() != '/') out += '/';
  }
  out += rel;
  return out;
}

void MapDocument(THttpConnection& request) {
  request.Path = CleanPath(UrlDecodePath(request.Path));
  std::string path = request.Path;
  if (path.empty() || path.back() == '/') path += request.DefaultDoc;
  request.Document = JoinInside(request.DocDir, path);
  request.ForceDownload = false;
}

}  // namespace qh
