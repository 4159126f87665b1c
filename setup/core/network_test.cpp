#include "setup/core/network_test.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "setup/core/dialog_text.h"

namespace qh::setup {

TestListener::~TestListener() { Close(); }

ListenFailure TestListener::Open(const std::string& port) {
  Close();
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return ListenFailure::Other;
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 8) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EADDRINUSE) return ListenFailure::InUse;
    if (error == EACCES || error == EPERM) return ListenFailure::NotPermitted;
    return ListenFailure::Other;
  }
  fd_ = fd;
  return ListenFailure::None;
}

void TestListener::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool PortHasListener(const std::string& port) {
  const unsigned wanted = static_cast<unsigned>(std::stoul(port));
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      const size_t colon = local.rfind(':');
      if (colon == std::string::npos || state != "0A") continue;  // 0A: listening
      if (std::stoul(local.substr(colon + 1), nullptr, 16) == wanted) return true;
    }
  }
  return false;
}

NetworkTest::NetworkTest(NetworkPorts ports, Fetcher fetch, bool server_gets_privilege)
    : ports_(std::move(ports)), fetch_(std::move(fetch)), server_gets_privilege_(server_gets_privilege) {}

std::string NetworkTest::OtherPort(const std::string& port) const {
  return port == ports_.usual ? ports_.alternative : ports_.usual;
}

NetworkOutcome NetworkTest::Run(const NetworkChoice& choice, const Zone& zone,
                                const std::string& version, const std::string& uid,
                                const RecordTable& language, const std::string& help_address) {
  NetworkOutcome out;
  const std::string candidate = choice.conntype == 0 ? "" : ports_.usual;
  out.local_port = ports_.usual;
  if (choice.conftype == 1) out.external_port = candidate;
  if (choice.conftype == 2) {
    out.alternative_notice = true;
    out.skip_name_page = true;
    out.local_port = out.external_port = ports_.alternative;
  }

  TestListener listener;
  ListenFailure failure = listener.Open(out.local_port);
  if (failure == ListenFailure::InUse && out.local_port == ports_.own_server) {
    // The site's own running server holds the port: it stays, and the server
    // itself is what visitors reach, so no test listener is needed.
    if (choice.conftype != 2) out.external_port = candidate;
    out.not_tested = "the site's own server is running on port " + out.local_port;
    return out;
  }
  // A port this program may not open is only given up when it is taken, or
  // when the server will not have the privilege to open it either.
  const bool kept_unprivileged = failure == ListenFailure::NotPermitted &&
                                 server_gets_privilege_ && !PortHasListener(out.local_port);
  if (failure == ListenFailure::None || kept_unprivileged) {
    // The alternative port is reported as it is; otherwise the usual one.
    if (choice.conftype != 2) out.external_port = candidate;
  } else {
    out.local_port = OtherPort(out.local_port);
    out.external_port = out.local_port;
    if (listener.Open(out.local_port) != ListenFailure::None)
      throw std::runtime_error("cannot listen on port " + out.local_port);
    out.advice.push_back(QuietText(language, "en_ErrUsingAltPort"));
    out.show_error_page = true;
  }

  // Only a listening socket can be probed from outside, and only an answer
  // from the probe says whether it got through.
  if (listener.is_open()) {
    const FetchResult reply =
        zone.redirect.empty()
            ? FetchResult{}
            : fetch_(PortOpenAddress(zone, out.local_port, version, choice.conntype, uid));
    if (zone.redirect.empty()) {
      out.not_tested = "no test address is known";
    } else if (!reply.ok) {
      out.not_tested = "the test service did not answer";
    } else if (AsciiLower(reply.body).find("open") == std::string::npos) {
      std::string text = QuietText(language, "en_net2");
      if (out.local_port == ports_.usual) text += "\r\n\r\n" + QuietText(language, "en_net3");
      text += "\r\n\r\n" + QuietText(language, "en_netsum");
      out.advice.push_back(text);
      out.support_address = help_address;
      out.show_error_page = true;
    }
  }
  listener.Close();
  return out;
}

}  // namespace qh::setup
