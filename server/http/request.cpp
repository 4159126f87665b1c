#include "server/http/request.h"

#include <unistd.h>

namespace qh {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void FileHandle::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void THttpConnection::ClearRequest() {
  std::string address = std::move(peer_address);
  *this = THttpConnection();
  peer_address = std::move(address);
}

}  // namespace qh
