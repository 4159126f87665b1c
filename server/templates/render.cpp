#include "server/templates/render.h"

#include "common/records/record_file.h"
#include "server/folders/document_path.h"
#include "server/folders/visitor_files.h"
#include "server/server.h"
#include "server/templates/scanner.h"
#include "server/templates/symbols.h"

namespace qh {

bool RenderTemplate(Server& server, RequestContext& request, std::string& out) {
  // A template runs with the owner's settings in reach: one a visitor could
  // have written (an upload) is never run, whatever asks for it.
  if (server.upload_roots().Holds(request.document().file)) return false;
  // Opened inside its folder as a file answer is: a link swapped in after
  // the checks above leads nowhere.
  const FileHandle file = OpenDocumentFile(request);
  std::string text;
  if (!file || !ReadWholeDescriptor(file.get(), text)) return false;
  RenderTemplateText(server, request, text, out);
  return true;
}

void RenderTemplateText(Server& server, const RequestContext& request, std::string_view text,
                        std::string& out) {
  // Symbol values are mostly short; half again the template covers most pages.
  out.reserve(out.size() + text.size() + text.size() / 2);
  SymbolContext context(server, request);
  TemplateScanner scanner(text);
  for (TemplatePiece piece = scanner.Next(); piece.kind != TemplatePiece::kEnd;
       piece = scanner.Next()) {
    if (piece.kind == TemplatePiece::kText)
      out.append(piece.text);
    else
      WriteSymbol(piece.text, context, out);
  }
}

}  // namespace qh
