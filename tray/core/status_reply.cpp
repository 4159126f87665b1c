#include "tray/core/status_reply.h"

#include <charconv>

#include "common/records/records.h"

namespace qh::tray {

namespace {

// A whole number, or 0 for anything else (an empty field, "x", "2x", overflow).
long long WholeNumber(const std::string& text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && at == end ? value : 0;
}

}  // namespace

StatusReply ParseStatusReply(std::string_view body) {
  StatusReply reply;
  reply.online = WholeNumber(GetField(body, "online", "0"));
  reply.inchat = WholeNumber(GetField(body, "inchat", "0"));
  reply.messages = GetField(body, "messages");
  reply.servername = GetField(body, "servername");
  reply.version = GetField(body, "version");
  return reply;
}

}  // namespace qh::tray
