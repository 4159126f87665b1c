// The process's descriptor limit and the connection caps that fit inside it.
#pragma once

#include <cstdint>

#include "server/http/listener.h"

namespace qh {

// What a descriptor limit leaves for web connections.
struct DescriptorBudget {
  std::uint64_t limit = 0;               // descriptors the process may hold
  std::size_t connections_per_listener;  // HTTP and HTTPS each
  std::size_t kept_files = 0;            // files kept open between requests (KeptFiles)
};

// The caps for a limit: what the program itself, the FTP service and the
// files kept open between requests keep aside, the rest shared by the two
// web listeners (a connection holds its socket and the file it sends).
// wanted when it fits.
DescriptorBudget BudgetFor(std::uint64_t limit, std::size_t wanted);

// Raises the soft descriptor limit to the hard one, bounds the files kept
// open between requests, and returns limits whose connection caps fit the
// limit then in force (logging the figures once when they had to shrink).
HttpLimits LimitsForDescriptors(HttpLimits wanted = {});

}  // namespace qh
