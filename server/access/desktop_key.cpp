#include "server/access/desktop_key.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "common/files/private_mode.h"
#include "common/records/record_file.h"
#include "server/access/request_origin.h"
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

}  // namespace

std::string RenewDesktopKey(const std::string& program_folder) {
  if (sodium_init() < 0) return "libsodium cannot start: no desktop key";
  const std::string key = NewKey();
  {
    std::lock_guard lock(key_mutex);
    current_key = key;
  }
  const std::string path = program_folder + kDesktopKeyFile;
  // The mode exactly, whatever the old file's or the umask: the group's
  // members read it in a set-group-ID var/, nobody else does.
  const mode_t mode = ModeWithinFolder(program_folder + "var", 0640);
  if (!WriteFileAtomically(path, key + "\n", mode))
    return "cannot write " + path + ": " + std::strerror(errno);
  return {};
}

bool IsDesktopKey(const Request& request) {
  if (!request.user_name.empty() || request.password.size() != kKeyBytes * 2) return false;
  if (!IsLoopbackPeer(request.peer_address)) return false;
  std::lock_guard lock(key_mutex);
  return current_key.size() == request.password.size() &&
         sodium_memcmp(current_key.data(), request.password.data(), current_key.size()) == 0;
}

}  // namespace qh
