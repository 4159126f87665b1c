// One HTTP exchange with the server of this machine: the request's bytes sent
// to 127.0.0.1:<port>, the status of the answer read back. The setup program's
// reload requests and its administration posts go this way; a server that does
// not answer in time is no answer, never a wait without end.
#pragma once

#include <optional>
#include <string>

namespace qh::setup {

// The answer's status code, or nothing when the port is not a port, nobody
// answered within `timeout_ms` in all, or the answer was not HTTP.
std::optional<int> ExchangeWithLocalServer(const std::string& port, const std::string& request,
                                           int timeout_ms);

}  // namespace qh::setup
