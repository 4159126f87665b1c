#include "server/descriptor_budget.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

#include "server/settings/kept_files.h"

namespace qh {

namespace {

// Listeners, logs, record files, plug-ins, the thumbnail workers' files.
constexpr std::uint64_t kProgramDescriptors = 64;
// The FTP service at its default cap: a control and a data connection and
// the file being sent, each.
constexpr std::uint64_t kFtpDescriptors = 100 * 3;
// Files kept open between requests: an eighth of the limit, up to this.
constexpr std::uint64_t kMostKeptFiles = 512;
// An HTTP connection's socket and the file it sends.
constexpr std::uint64_t kPerConnection = 2;
// Fewer than this and the server could not serve a page with its pictures.
constexpr std::size_t kFewestConnections = 16;
// An unlimited hard limit is still bounded by the kernel's own ceiling.
constexpr rlim_t kUnlimitedCeiling = 1 << 20;

// The soft limit after raising it as far as the hard limit allows.
std::uint64_t RaiseSoftLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  const rlim_t hard = limit.rlim_max == RLIM_INFINITY ? kUnlimitedCeiling : limit.rlim_max;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < hard) {
    rlimit raised = limit;
    raised.rlim_cur = hard;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? kUnlimitedCeiling : limit.rlim_cur;
}

}  // namespace

DescriptorBudget BudgetFor(std::uint64_t limit, std::size_t wanted) {
  const std::uint64_t kept_files = std::min(kMostKeptFiles, limit / 8);
  const std::uint64_t kept = kProgramDescriptors + kFtpDescriptors + kept_files;
  const std::uint64_t left = limit > kept ? limit - kept : 0;
  const auto fits = static_cast<std::size_t>(left / (2 * kPerConnection));
  return {limit, std::min(wanted, std::max(fits, kFewestConnections)),
          static_cast<std::size_t>(kept_files)};
}

HttpLimits LimitsForDescriptors(HttpLimits wanted) {
  const DescriptorBudget budget = BudgetFor(RaiseSoftLimit(), wanted.max_connections);
  KeptFiles::SetLimit(budget.kept_files);
  if (budget.connections_per_listener < wanted.max_connections) {
    std::fprintf(stderr,
                 "qhservice: %llu descriptors allowed: at most %zu HTTP and %zu HTTPS "
                 "connections instead of %zu (raise the limit, LimitNOFILE= or ulimit -n, "
                 "for more)\n",
                 static_cast<unsigned long long>(budget.limit), budget.connections_per_listener,
                 budget.connections_per_listener, wanted.max_connections);
    wanted.max_connections = budget.connections_per_listener;
    wanted.max_per_address = std::min(wanted.max_per_address, wanted.max_connections);
  }
  return wanted;
}

}  // namespace qh
