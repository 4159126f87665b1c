// The template scanner: every piece is a view into the template, in order, and
// the scan always ends.
#include <cstdlib>

#include "fuzz_input.h"
#include "server/templates/scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qh::TemplateScanner scanner(text);
  const char* last_end = text.data();
  for (size_t pieces = 0;; ++pieces) {
    const qh::TemplatePiece piece = scanner.Next();
    if (piece.kind == qh::TemplatePiece::kEnd) break;
    if (pieces > size) std::abort();  // more pieces than bytes: it never ends
    if (piece.kind == qh::TemplatePiece::kText && piece.text.empty()) std::abort();
    if (piece.text.data() < last_end || piece.text.data() + piece.text.size() > text.data() + size)
      std::abort();
    last_end = piece.text.data() + piece.text.size();
  }
  return 0;
}
