// The upload panel of a folder's page: drag and drop and a file picker, with
// a progress bar per file, driven by the default style's upload.js over the
// resumable protocol (upload_service.h). Shown only to a user who may upload
// into the folder; everybody else gets the page without a byte of it.
#pragma once

#include <string>
#include <string_view>

#include "server/request_context.h"

namespace qh {

// The panel for the folder at address (decoded, ending in '/'), or nothing.
std::string UploadPanel(const RequestContext& request, std::string_view address);

}  // namespace qh
