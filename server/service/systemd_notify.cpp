#include "server/service/systemd_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace qh {

namespace {

// The address named by $NOTIFY_SOCKET: a path ("/run/systemd/notify") or, with
// a leading '@', a name in the abstract namespace (its first byte a NUL).
bool NotifyAddress(const char* name, sockaddr_un& address, socklen_t& length) {
  const std::size_t size = name ? std::strlen(name) : 0;
  if (size < 2 || (name[0] != '/' && name[0] != '@') || size >= sizeof address.sun_path)
    return false;
  address = {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, name, size);
  if (name[0] == '@') address.sun_path[0] = '\0';
  // An abstract name is exactly its bytes; a path ends at its NUL.
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + size + (name[0] == '/' ? 1 : 0));
  return true;
}

}  // namespace

bool NotifyServiceManager(std::string_view state) {
  sockaddr_un address;
  socklen_t length = 0;
  if (!NotifyAddress(std::getenv("NOTIFY_SOCKET"), address, length)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const ssize_t sent = ::sendto(fd, state.data(), state.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), length);
  ::close(fd);
  return sent == static_cast<ssize_t>(state.size());
}

}  // namespace qh
