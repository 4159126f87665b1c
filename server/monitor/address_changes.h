// Word from the kernel that the machine's addresses may have changed: a
// netlink socket subscribed to the IPv4 and IPv6 address groups. It becomes
// readable when an address is added or removed, so the address monitor sleeps
// until then instead of reading the address list at intervals.
#pragma once

namespace qh {

class AddressChanges {
 public:
  // Subscribes; when that fails (no netlink here), valid() is false and the
  // monitor learns of changes only at its updates.
  AddressChanges();
  // Watches another socket instead, which it does not own (tests hand one end
  // of a socket pair).
  explicit AddressChanges(int fd) : fd_(fd), owned_(false) {}
  ~AddressChanges();
  AddressChanges(const AddressChanges&) = delete;
  AddressChanges& operator=(const AddressChanges&) = delete;

  bool valid() const { return fd_ >= 0; }
  // Readable when something may have changed.
  int fd() const { return fd_; }
  // Reads every message waiting, so that the descriptor is quiet again. The
  // messages themselves are not read: the address list is read afresh after
  // them (an overflowed queue loses messages but still wakes).
  void Drain();

 private:
  int fd_ = -1;
  bool owned_ = true;
};

}  // namespace qh
