// The network test of the basic configuration: which port the server can
// listen on here, and whether the Internet can reach it there.
#pragma once

#include <string>
#include <vector>

#include "common/records/records.h"
#include "setup/core/name_service_requests.h"
#include "setup/core/zone.h"

namespace qh::setup {

// The ports the test chooses between: the web's own port and the alternative.
struct NetworkPorts {
  std::string usual = "80";
  std::string alternative = "8080";
  // The port this site's own server listens on now (the machine hive's
  // value), empty when it does not run: that port is taken by the site itself,
  // not by another program.
  std::string own_server;
};

// Why a port could not be opened for listening.
enum class ListenFailure { None, InUse, NotPermitted, Other };

// A listening TCP socket on 0.0.0.0, held while the name service probes it.
class TestListener {
 public:
  TestListener() = default;
  ~TestListener();
  TestListener(const TestListener&) = delete;
  TestListener& operator=(const TestListener&) = delete;

  ListenFailure Open(const std::string& port);
  void Close();
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// True when some program listens on the TCP port (IPv4 or IPv6), from the
// kernel's socket tables; for ports this process may not open itself.
bool PortHasListener(const std::string& port);

struct NetworkChoice {
  int conftype = 0;  // 0 automatic, 1 usual port, 2 alternative port without a host name
  int conntype = 0;  // 0: no external port is reported
};

struct NetworkOutcome {
  std::string local_port;     // what the server will listen on (bindport)
  std::string external_port;  // what the name service is told
  bool alternative_notice = false;  // conftype 2: tell the user before the test
  bool skip_name_page = false;      // conftype 2: no host name is registered
  std::vector<std::string> advice;  // lines for the advice page
  std::string support_address;      // the network help address, when the test failed
  bool show_error_page = false;
  // Why the connection from outside was not tested (no test address, or no
  // answer from it); empty when it was. An untested port is never reported
  // as unreachable.
  std::string not_tested;
};

class NetworkTest {
 public:
  // server_gets_privilege: the server will run as a systemd service with the
  // right to open ports below 1024, even when this program cannot.
  NetworkTest(NetworkPorts ports, Fetcher fetch, bool server_gets_privilege);

  // Raises std::runtime_error when neither port can be opened.
  NetworkOutcome Run(const NetworkChoice& choice, const Zone& zone, const std::string& version,
                     const std::string& uid, const RecordTable& language,
                     const std::string& help_address);

 private:
  std::string OtherPort(const std::string& port) const;

  NetworkPorts ports_;
  Fetcher fetch_;
  bool server_gets_privilege_;
};

}  // namespace qh::setup
