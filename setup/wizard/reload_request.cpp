#include "setup/wizard/reload_request.h"

#include "setup/core/local_http.h"

namespace qh::setup {

std::string ReloadRequestText(const std::string& target) {
  return "GET " + target + " HTTP/1.0\r\nHost: localhost\r\nCache-Control: no-cache\r\n"
         "Pragma: no-cache\r\n\r\n";
}

// The server reloads before it answers: any answer says it is done.
bool SendReloadRequest(const std::string& port, const std::string& target, int timeout_ms) {
  return ExchangeWithLocalServer(port, ReloadRequestText(target), timeout_ms).has_value();
}

}  // namespace qh::setup
