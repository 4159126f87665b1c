// multipart/form-data bodies (RFC 7578): the parts of a posted form, split by
// their boundary so that an uploaded file keeps every byte it was sent with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qh {

// One part of a form body.
struct FormPart {
  std::string name;        // the name="..." of its Content-Disposition
  std::string file_name;   // the filename="..." as sent (may hold a path)
  bool is_file = false;    // a filename parameter was present
  std::string content;     // the part's bytes, exactly as sent
};

// The boundary parameter of a Content-Type header value
// ("multipart/form-data; boundary=xyz", quoted or not); empty when absent.
std::string BoundaryFromContentType(std::string_view content_type);

// The boundary named by the body's first line ("--" boundary CR LF), for a
// caller that has the body but not its Content-Type; empty when the first line
// is not such a delimiter.
std::string BoundaryFromBody(std::string_view body);

// Splits body into its parts. False, with parts left empty, when the body is
// not well-formed: a missing or oversized boundary, a first line that is not
// the first delimiter, a part without its empty line after the headers or
// without a form-data disposition naming it, or no closing delimiter.
bool ParseMultipart(std::string_view body, std::string_view boundary, std::vector<FormPart>& parts);

// The first part of that name (ASCII case ignored), or nullptr.
const FormPart* FindFormPart(const std::vector<FormPart>& parts, std::string_view name);

}  // namespace qh
