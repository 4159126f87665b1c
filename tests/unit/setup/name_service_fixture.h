// qhnamed's service on a loopback port, with a real port probe, and the zone
// record that points at it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "namesvc/name_service.h"
#include "namesvc/name_transport.h"
#include "namesvc/port_probe.h"
#include "setup/core/zone.h"

namespace qh::setup::test {

class LoopbackZone {
 public:
  explicit LoopbackZone(const std::string& record_file)
      : service_(record_file,
                 [](const std::string& address, unsigned short port) {
                   return namesvc::ProbeTcpPort(address, port, std::chrono::milliseconds(1000));
                 }),
        transport_([this](const namesvc::NameRequest& r) { return service_.Handle(r); }) {
    if (transport_.Listen("127.0.0.1", "0")) transport_.Start(2);
  }
  unsigned short Port() const { return transport_.Port(); }
  std::string Record() const {
    return "{const=dnszone}{location=Test zone}{redirect=http://127.0.0.1:" + std::to_string(Port()) +
           "/}{redirectpath=dbzone.cgi?}{region=home.test}";
  }
  Zone zone() const { return ZoneOf(Record()); }
  namesvc::NameService& service() { return service_; }

 private:
  namesvc::NameService service_;
  namesvc::NameTransport transport_;
};

// A TCP port that nothing listens on at the moment.
inline std::string FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return std::to_string(ntohs(a.sin_port));
}

// A zone whose name service does not answer.
inline Zone DeadZone() {
  return ZoneOf("{const=dnszone}{location=Dead}{redirect=http://127.0.0.1:" + FreePort() +
                "/}{redirectpath=dbzone.cgi?}{region=dead.test}");
}

}  // namespace qh::setup::test
