/*
 * Checks how the name service and the network see this server: the host name is resolved first,
 * then three name-service requests are made in order, and the first failure ends the check with
 * only error and the fields filled so far set. After that, the outside port test and a local
 * request decide which verdict keys NetworkVerdict returns.
 */
#include "setup/wizard/network_check.h"

#include <arpa/inet.h>
#include <netdb.h>

#include "common/support/language.h"
#include "server/http/url.h"

namespace qh::setup {

Resolver SystemResolver() {
  return [](const std::string& host) -> std::optional<std::string> {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    // Only IPv4 is asked for, and the first address found is returned.
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    ::freeaddrinfo(found);
    return std::string(text);
  };
}

std::vector<std::string> NetworkVerdict(bool local_ok, bool remote_ok, const std::string& port,
                                        const std::string& dns, const std::string& getip,
                                        const std::string& remote) {
  // A failed local test wins over everything else; when the remote test fails on port 80 a second
  // key is added. Otherwise, matching dns, getip and remote gives en_net4, and matching only getip
  // and remote gives en_net5.
  if (!local_ok) return {"en_net1"};
  if (!remote_ok) {
    if (port == "80") return {"en_net2", "en_net3"};
    return {"en_net2"};
  }
  if (dns == getip && dns == remote) return {"en_net4"};
  if (getip == remote) return {"en_net5"};
  return {"en_net6"};
}

NetworkCheckResult RunNetworkCheck(const NetworkCheckInput& in, const Fetcher& fetch,
                                   const Resolver& resolve, const RecordTable& language) {
  NetworkCheckResult out;
  auto text = [&language](const char* key) { return LangText(language, key); };
  out.dns = resolve("ip-" + in.name + "." + in.domain).value_or(text("en_int_error"));

  // The three questions to the name service: a failure ends the check.
  auto ask = [&](const std::string& url, std::string& answer) {
    const FetchResult result = fetch(url);
    if (!result.ok) out.error = result.error.empty() ? "the name service did not answer" : result.error;
    answer = result.body;
    return result.ok;
  };
  std::string port_answer;
  if (!ask(in.api + "getip.pl", out.getip) ||
      !ask(in.api + "dbzone.cgi?show=1&host=" + EncodeQueryValue(in.name) + "&domain=" +
               EncodeQueryValue(in.domain),
           out.remote) ||
      !ask(in.api + "portopen.pl?queryport=" + EncodeQueryValue(in.port), port_answer))
    return out;
  // Any answer that contains "open", in any case, counts as reachable.
  const bool remote_ok = AsciiLower(port_answer).find("open") != std::string::npos;
  out.remote_test = text(remote_ok ? "en_int_connect" : "en_int_error");

  const FetchResult local = fetch("http://localhost:" + in.port);
  // Any non-empty body counts as a local answer, whatever its status.
  const bool local_ok = !local.body.empty();
  out.local = text(local_ok ? "en_local_connect" : "en_local_error");
  out.verdict_keys = NetworkVerdict(local_ok, remote_ok, in.port, out.dns, out.getip, out.remote);
  return out;
}

}  // namespace qh::setup
