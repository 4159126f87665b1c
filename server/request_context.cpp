#include "server/request_context.h"

#include "common/files/app_path.h"
#include "server/folders/confined_path.h"

namespace qh {

namespace {

bool Has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

RequestContext::RequestContext(Request request)
    : RequestContext(nullptr, std::make_unique<const Request>(std::move(request))) {}

RequestContext RequestContext::Borrowing(const Request& request) { return RequestContext(&request, nullptr); }

RequestContext::RequestContext(const Request* borrowed, std::unique_ptr<const Request> owned)
    : owned_(std::move(owned)), http(borrowed ? *borrowed : *owned_), path(http.path), params(http.query) {
  wml = Has(http.accept, "wml");
  // Every desktop browser accepts application/xhtml+xml today; only a client
  // that also speaks WML is taken for a phone by it.
  xhtml_mobile = Has(http.accept, "application/vnd.wap.xhtml+xml") ||
                 (wml && Has(http.accept, "application/xhtml+xml")) ||
                 Has(http.user_agent, "UP.Browser/6");
}

void RequestContext::ChooseDocument(std::string file, std::string root, bool follow) {
  document = std::move(file);
  doc_dir = ExtractFilePath(document);
  document_root = std::move(root);
  follow_links = follow;
}

bool RequestContext::PathStaysInside(const std::string& path) const {
  return follow_links || ResolvesInside(document_root.empty() ? doc_dir : document_root, path);
}

void RequestContext::AnswerPage(std::string body, ContentType content_type) {
  reply = Reply::Page(std::move(body), std::move(content_type));
  Log("200");
}

}  // namespace qh
