// qhnamed's service on a loopback port, with a real port probe, and the zone
// record that points at it.
#pragma once

#include <memory>
#include <string>

#include "namesvc/name_service.h"
#include "namesvc/name_transport.h"
#include "namesvc/port_probe.h"
#include "setup/core/network_test.h"
#include "setup/core/zone.h"
#include "support/reserved_port.h"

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

// Two reserved ports standing in for the usual and the alternative port.
struct ReservedPorts {
  qh::test::ReservedPort usual, alternative;
  NetworkPorts ports() const { return {usual.text(), alternative.text(), ""}; }
};

// A zone whose name service does not answer: its port stays reserved, and
// refused, until the program ends.
inline Zone DeadZone() {
  static const qh::test::ReservedPort dead;
  return ZoneOf("{const=dnszone}{location=Dead}{redirect=http://127.0.0.1:" + dead.text() +
                "/}{redirectpath=dbzone.cgi?}{region=dead.test}");
}

}  // namespace qh::setup::test
