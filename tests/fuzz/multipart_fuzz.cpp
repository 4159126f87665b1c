// The multipart/form-data reader: a Content-Type value and a body. Every part
// it returns must lie inside the body.
#include <cstdlib>
#include <vector>

#include "common/html/multipart.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qh::fuzz::Pieces pieces(data, size);
  const std::string_view content_type = pieces.Next();
  const std::string_view body = pieces.Rest();
  std::vector<qh::FormPart> parts;
  std::string boundary = qh::BoundaryFromContentType(content_type);
  if (boundary.empty()) boundary = qh::BoundaryFromBody(body);
  if (!qh::ParseMultipart(body, boundary, parts)) {
    if (!parts.empty()) std::abort();
    return 0;
  }
  size_t total = 0;
  for (const qh::FormPart& part : parts) total += part.content.size();
  if (total > body.size()) std::abort();
  (void)qh::FindFormPart(parts, "file");
  return 0;
}
