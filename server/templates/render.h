// Rendering of ".htt" documents: HTML with symbols between "@:" and ":@" that
// are replaced by settings, style values, captions, query parameters, the
// requesting user and the lists of folders, users and plug-ins.
#pragma once

#include <string>
#include <string_view>

#include "server/request_context.h"

namespace qh {

class Server;

// Appends the rendered text of the request's document, a template, opened
// inside its folder as its file answer would be (OpenDocumentFile); false (and
// nothing appended) when it cannot be opened or read, leads out, or lies
// where visitors put files.
bool RenderTemplate(Server& server, RequestContext& request, std::string& out);

// Appends the rendered text of a template already in memory. One pass over the
// text: the copied runs go out in one piece each, symbols are looked up as met.
void RenderTemplateText(Server& server, const RequestContext& request, std::string_view text,
                        std::string& out);

}  // namespace qh
