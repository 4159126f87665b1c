#include "server/http/reactor_records.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <vector>

namespace qh {

// Each descriptor registered takes a record; all are registered before any
// is closed, so that none is reused in between.
void ReserveReactorRecords(const asio::any_io_executor& executor, std::size_t count) {
  const int seed = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (seed < 0) return;
  std::vector<asio::posix::stream_descriptor> held;
  held.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const int fd = ::fcntl(seed, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) break;  // short of descriptors: fewer records, nothing worse
    asio::error_code ec;
    held.emplace_back(executor).assign(fd, ec);
    if (ec) {
      ::close(fd);
      break;
    }
  }
  ::close(seed);
}

}  // namespace qh
