#include "server/upload/upload_panel.h"

#include "common/html/html_address.h"
#include "common/html/html_escape.h"
#include "server/upload/upload_target.h"

namespace qh {

std::string UploadPanel(const RequestContext& request, std::string_view address) {
  if (!MayUploadHere(request)) return {};
  // The address as the browser sends it: the server decodes it once, as it
  // does a page's address.
  const std::string folder = HtmlEscape(EscapeAddress(address));
  return "<link rel=\"stylesheet\" href=\"/styles/upload.css\">"
         "<section class=\"qh-upload\" data-folder=\"" + folder + "\">"
         "<label class=\"qh-upload-drop\"><input type=\"file\" multiple>"
         "<span class=\"qh-upload-hint\"><b>Upload files</b> &mdash; drop them here or "
         "<u>choose</u></span></label><ul class=\"qh-upload-list\"></ul></section>"
         "<script src=\"/styles/upload.js\" defer></script>\r\n";
}

}  // namespace qh
