/*
 * Sends pages as ready-made answer bytes and writes their request log lines.
 */
#include "server/pages/page_answer.h"

#include "common/request_log.h"
#include "server/http/answers.h"

namespace qh {

void SendRawAnswer(THttpConnection& request, std::string bytes) {
  // Any answer set before is replaced, and ready marks the new one for sending.
  request.answer = Answer();
  request.answer.head = std::move(bytes);
  request.answer.ready = true;
}

void SendTextPage(THttpConnection& request, std::string_view body, std::string_view content_type) {
  SendRawAnswer(request, PageAnswer(request.version, body, content_type));
  LogAnswer(request, "200");
}

void LogAnswer(const THttpConnection& request, std::string_view status) {
  // catch (...) takes every exception the log write throws, not only file errors.
  try {
    WriteRequestLog(
        {request.peer_address, request.referer, request.UserName, request.method, request.Path},
        status);
  } catch (...) {
    // An unwritable log never costs the visitor the answer.
  }
}

}  // namespace qh
