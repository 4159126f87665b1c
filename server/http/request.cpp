/*
 * Decides whether the connection may carry another request and whether the client waits for 100
 * Continue. Also resets the request between requests on one connection, emptying every text field
 * while keeping room of up to 4096 bytes each.
 */
#include "server/http/request.h"

#include "common/records/records.h"

namespace qh {

bool Request::WantsKeepAlive() const {
  if (bad_version) return false;
  const std::string value = AsciiLower(connection);
  // HTTP/1.1 stays open unless the lowered Connection value holds "close" anywhere in it. HTTP/1.0
  // needs "keep-alive" in it, so an empty value closes.
  if (version == "HTTP/1.1") return value.find("close") == std::string::npos;
  return value.find("keep-alive") != std::string::npos;
}

namespace {

// Room beyond this is given back between requests rather than kept for the
// connection's life: a long body or line is rare.
constexpr std::size_t kKeptTextRoom = 4096;

// A text that grew to 8000 bytes is swapped for an empty string; one of 100 bytes is cleared and
// keeps its room.
void ClearKeepingRoom(std::string& text) {
  if (text.capacity() > kKeptTextRoom)
    std::string().swap(text);
  else
    text.clear();
}

}  // namespace

void Request::ClearForNext() {
  for (std::string* text : {&method, &path, &query, &content_type, &accept, &referer,
                            &accept_language, &accept_encoding, &user_agent, &host, &connection,
                            &expect, &origin, &sec_fetch_site, &range, &if_range,
                            &if_modified_since, &if_unmodified_since, &user_name, &password, &body,
                            &depth, &destination, &overwrite, &if_conditions, &lock_token, &timeout,
                            &tus_resumable, &upload_length, &upload_offset, &upload_metadata})
    ClearKeepingRoom(*text);
  version = "HTTP/1.0";
  bad_version = false;
  header_line_count = 0;
  bad_field = false;
  host_lines = 0;
  content_length = 0;
  framing = BodyFraming::kNone;
}

bool Request::ExpectsContinue() const {
  return IsHttp11() && SameText(expect, "100-continue");
}

}  // namespace qh
