// The reload request itself: a GET to the server on this machine with the
// host name exactly "localhost". The server reloads only for that host name,
// and a browser names the port as well ("localhost:8080") whenever it is not
// 80, so the wizard sends this request itself before the preview shows the
// page.
#pragma once

#include <string>

namespace qh::setup {

// The request's bytes: "GET <target> HTTP/1.0", "Host: localhost", no cache.
std::string ReloadRequestText(const std::string& target);

// Sends the request to 127.0.0.1:<port> and reads the answer, waiting at most
// `timeout_ms` in all. True when an HTTP answer came back.
bool SendReloadRequest(const std::string& port, const std::string& target, int timeout_ms = 5000);

}  // namespace qh::setup
