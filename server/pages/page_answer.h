// How pages answer: a whole page built in memory, logged and sent.
#pragma once

#include <string_view>

#include "server/http/request.h"

namespace qh {

// 200 with the page, the no-cache lines, a "200" log line; the page has answered.
void SendTextPage(THttpConnection& request, std::string_view body,
                  std::string_view content_type = "text/html");
// Sends complete answer bytes (status line, headers and body) as they are.
void SendRawAnswer(THttpConnection& request, std::string bytes);
// Writes a log line for the current request; a log that cannot be written is skipped.
void LogAnswer(const THttpConnection& request, std::string_view status);

}  // namespace qh
