// What the owner must hear of while the server runs (a listener that
// cannot open, settings that were refused): written to the error output,
// which is the terminal in the foreground and the journal under systemd, and
// appended to logs/server.log in the program folder.
#pragma once

#include <string>

namespace qh {

void ReportProblem(const std::string& text);

}  // namespace qh
