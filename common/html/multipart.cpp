#include "common/html/multipart.h"

#include "common/records/records.h"

namespace qh {

namespace {

constexpr size_t kMaxBoundary = 70;  // RFC 2046
constexpr std::string_view kCrLf = "\r\n";

bool IsValidBoundary(std::string_view boundary) {
  if (boundary.empty() || boundary.size() > kMaxBoundary) return false;
  for (char c : boundary) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

// The value of param="value" (or param=value up to ';') inside a header line;
// found is false when the parameter is absent. The parameter name must start
// the line or follow a ';' or a blank, so "filename" is never taken for "name".
std::string HeaderParameter(std::string_view line, std::string_view param, bool& found) {
  found = false;
  size_t at = 0;
  while ((at = FindText(line, param, at)) != std::string_view::npos) {
    const bool starts = at == 0 || line[at - 1] == ';' || line[at - 1] == ' ' || line[at - 1] == '\t';
    const size_t eq = at + param.size();
    if (starts && eq < line.size() && line[eq] == '=') {
      found = true;
      std::string_view rest = line.substr(eq + 1);
      if (!rest.empty() && rest.front() == '"') {
        rest.remove_prefix(1);
        return std::string(rest.substr(0, rest.find('"')));
      }
      return std::string(rest.substr(0, rest.find(';')));
    }
    at = eq;
  }
  return {};
}

// Reads the header block of one part; false when it is not well-formed.
bool ParsePartHeaders(std::string_view headers, FormPart& part) {
  bool named = false;
  while (!headers.empty()) {
    const size_t end = headers.find(kCrLf);
    const std::string_view line = headers.substr(0, end);
    headers.remove_prefix(end == std::string_view::npos ? headers.size() : end + 2);
    if (!StartsWithText(line, "content-disposition:")) continue;
    if (FindText(line, "form-data") == std::string_view::npos) return false;
    part.name = HeaderParameter(line, "name", named);
    part.file_name = HeaderParameter(line, "filename", part.is_file);
  }
  return named;
}

// The next delimiter at or after from: CR LF "--" boundary followed by "--" or
// CR LF. A look-alike (the boundary with more characters after it) is content.
size_t FindDelimiter(std::string_view body, std::string_view delimiter, size_t from) {
  for (size_t at = body.find(delimiter, from); at != std::string_view::npos;
       at = body.find(delimiter, at + 1)) {
    const std::string_view after = body.substr(at + delimiter.size(), 2);
    if (after == "--" || after == kCrLf) return at;
  }
  return std::string_view::npos;
}

}  // namespace

std::string BoundaryFromContentType(std::string_view content_type) {
  bool found = false;
  std::string boundary = HeaderParameter(content_type, "boundary", found);
  return IsValidBoundary(boundary) ? boundary : std::string();
}

std::string BoundaryFromBody(std::string_view body) {
  const size_t end = body.find(kCrLf);
  if (end == std::string_view::npos || end < 3 || body.substr(0, 2) != "--") return {};
  std::string boundary(body.substr(2, end - 2));
  return IsValidBoundary(boundary) ? boundary : std::string();
}

bool ParseMultipart(std::string_view body, std::string_view boundary, std::vector<FormPart>& parts) {
  parts.clear();
  if (!IsValidBoundary(boundary)) return false;
  const std::string first = "--" + std::string(boundary);
  const std::string delimiter = "\r\n" + first;
  if (body.substr(0, first.size()) != first) return false;
  size_t pos = first.size();
  std::vector<FormPart> found;
  while (true) {
    // After a delimiter: "--" closes the body, CR LF opens the next part.
    if (body.substr(pos, 2) == "--") break;
    if (body.substr(pos, 2) != kCrLf) return false;
    pos += 2;
    const size_t headers_end = body.find("\r\n\r\n", pos);
    const size_t next = FindDelimiter(body, delimiter, pos);
    // The empty line after the headers must end before the delimiter begins; it
    // cannot share its CR LF with it.
    if (headers_end == std::string_view::npos || next == std::string_view::npos ||
        headers_end + 4 > next) {
      return false;
    }
    FormPart part;
    if (!ParsePartHeaders(body.substr(pos, headers_end - pos), part)) return false;
    part.content = std::string(body.substr(headers_end + 4, next - headers_end - 4));
    found.push_back(std::move(part));
    pos = next + delimiter.size();
  }
  parts = std::move(found);
  return true;
}

const FormPart* FindFormPart(const std::vector<FormPart>& parts, std::string_view name) {
  for (const FormPart& part : parts) {
    if (SameText(part.name, name)) return &part;
  }
  return nullptr;
}

}  // namespace qh
