#include "server/access/desktop_key.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "common/files/private_mode.h"
#include "server/http/request.h"

namespace qh {

namespace {

constexpr size_t kKeyBytes = 32;

// Written at start, read by every request thread afterwards.
std::mutex key_mutex;
std::string current_key;

std::string NewKey() {
  unsigned char bytes[kKeyBytes];
  randombytes_buf(bytes, sizeof bytes);
  char hex[kKeyBytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return ::fsync(fd) == 0;
}

bool IsLoopback(const std::string& address) {
  return address.rfind("127.", 0) == 0 || address == "::1";
}

}  // namespace

std::string RenewDesktopKey(const std::string& program_folder) {
  if (sodium_init() < 0) return "libsodium cannot start: no desktop key";
  const std::string key = NewKey();
  {
    std::lock_guard lock(key_mutex);
    current_key = key;
  }
  const std::string folder = program_folder + "var";
  const std::string path = program_folder + kDesktopKeyFile;
  const std::string fresh = path + ".new";
  ::unlink(fresh.c_str());
  // A fresh name, never a link: the key must not be written anywhere else.
  const mode_t mode = ModeWithinFolder(folder, 0640);
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return "cannot write " + fresh + ": " + std::strerror(errno);
  // The mode exactly, whatever the umask: the group's members must read it.
  const bool written = ::fchmod(fd, mode) == 0 && WriteAll(fd, key + "\n");
  ::close(fd);
  if (!written || ::rename(fresh.c_str(), path.c_str()) != 0) {
    const std::string error = std::strerror(errno);
    ::unlink(fresh.c_str());
    return "cannot write " + path + ": " + error;
  }
  return {};
}

bool IsDesktopKey(const Request& request) {
  if (!request.user_name.empty() || request.password.size() != kKeyBytes * 2) return false;
  if (!IsLoopback(request.peer_address)) return false;
  std::lock_guard lock(key_mutex);
  return current_key.size() == request.password.size() &&
         sodium_memcmp(current_key.data(), request.password.data(), current_key.size()) == 0;
}

}  // namespace qh
