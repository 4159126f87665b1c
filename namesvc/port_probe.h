// Whether a TCP port accepts connections: what portopen.pl reports.
#pragma once

#include <chrono>
#include <string>

namespace qh::namesvc {

// Tries one TCP connection to address:port and closes it at once; false when it
// is refused or does not complete within the limit.
bool ProbeTcpPort(const std::string& address, unsigned short port,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(3000));

}  // namespace qh::namesvc
