// Rendering of ".htt" documents.
#pragma once

#include <string>

#include "server/http/request.h"

namespace qh {

class TServer;

// The rendered text of the template file at path; false when it cannot be read.
bool RenderTemplate(TServer& server, THttpConnection& request, const std::string& path,
                    std::string& out);

}  // namespace qh
