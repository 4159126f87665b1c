#include "server/http/request.h"

#include "common/records/records.h"

namespace qh {

bool Request::WantsKeepAlive() const {
  if (bad_version) return false;
  const std::string value = AsciiLower(connection);
  if (version == "HTTP/1.1") return value.find("close") == std::string::npos;
  return value.find("keep-alive") != std::string::npos;
}

bool Request::ExpectsContinue() const {
  return IsHttp11() && SameText(expect, "100-continue");
}

}  // namespace qh
