/*
 * RequestContext either holds its own copy of the request or borrows the caller's. Both public
 * ways go through one private constructor, which binds http and then derives the client kind from
 * the Accept and User-Agent headers. The MappedDocument factories build documents whose root, when
 * left empty, is the file's own folder.
 */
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

// owned_ is declared before http, so it is initialised first and *owned_ is valid when http binds
// to it. params starts as the query and path_ as the raw path.
RequestContext::RequestContext(const Request* borrowed, std::unique_ptr<const Request> owned)
    : owned_(std::move(owned)), http(borrowed ? *borrowed : *owned_), params(http.query), path_(http.path) {
  // This is a plain substring test, so any Accept value containing "wml" sets the flag.
  wml = Has(http.accept, "wml");
  // Every desktop browser accepts application/xhtml+xml today; only a client
  // that also speaks WML is taken for a phone by it.
  xhtml_mobile = Has(http.accept, "application/vnd.wap.xhtml+xml") ||
                 (wml && Has(http.accept, "application/xhtml+xml")) ||
                 Has(http.user_agent, "UP.Browser/6");
}

MappedDocument MappedDocument::At(std::string file, std::string root, bool follow_links) {
  std::string folder = ExtractFilePath(file);
  return {std::move(file), std::move(folder), std::move(root), follow_links};
}

MappedDocument MappedDocument::Undated(std::string file) {
  MappedDocument document = At(std::move(file));
  // Undated passes no root, so the document must stay inside its own folder.
  document.force_download = true;
  return document;
}

MappedDocument MappedDocument::WithFile(std::string other) const {
  MappedDocument sibling = *this;
  sibling.file = std::move(other);
  return sibling;
}

bool MappedDocument::StaysInside(const std::string& path) const {
  // With follow_links the check is skipped entirely; otherwise the path must resolve inside
  // Root(), which is folder when root is empty.
  return follow_links || ResolvesInside(Root(), path);
}

void RequestContext::AnswerPage(std::string body, ContentType content_type) {
  // This replaces any reply set earlier.
  reply = Reply::Page(std::move(body), std::move(content_type));
  Log("200");
}

}  // namespace qh
