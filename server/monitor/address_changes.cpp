/*
 * Opens a non-blocking netlink route socket joined to the IPv4 and IPv6 address groups, and
 * empties its queue on request. A failed socket or bind leaves fd_ at -1.
 */
#include "server/monitor/address_changes.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace qh {

AddressChanges::AddressChanges() {
  fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (fd_ < 0) return;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

AddressChanges::~AddressChanges() {
  // A descriptor handed in by the caller stays open.
  if (owned_ && fd_ >= 0) ::close(fd_);
}

void AddressChanges::Drain() {
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    // Any message read just leads to the next read. recv returning 0, or failing with any other
    // error (EAGAIN included), ends the loop.
    if (n > 0) continue;
    // ENOBUFS: the kernel dropped messages; the list is read afresh anyway.
    if (n < 0 && (errno == EINTR || errno == ENOBUFS)) continue;
    return;
  }
}

}  // namespace qh
