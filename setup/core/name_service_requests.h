// The addresses of the requests the setup program sends to the name service.
// Every value is encoded as a query value, so that no typed text can add or
// change a field of the request.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "server/monitor/name_service_client.h"
#include "setup/core/zone.h"

namespace qh::setup {

// Sends one GET and returns its outcome; tests and the windows share the real one.
using Fetcher = std::function<FetchResult(const std::string& url)>;
Fetcher RealFetcher(std::chrono::milliseconds limit = std::chrono::seconds(20));

// zone redirect + redirectpath + "show=1&host=<name>&domain=<region>"
std::string NameCheckAddress(const Zone& zone, const std::string& name);
// Registers the name: "dbzone.cgi?add=1&host=..&domain=..&version=..&pw=..&mail=..&port=.."
std::string AddNameAddress(const Zone& zone, const std::string& name, const std::string& version,
                           const std::string& uid, const std::string& mail,
                           const std::string& port);
// "portopen.pl?queryport=<port>&version=<version>CONT<conntype>&uid=<uid>"
std::string PortOpenAddress(const Zone& zone, const std::string& port, const std::string& version,
                            int conntype, const std::string& uid);
// "host=<name>&domain=<region>&pw=<uid>", already encoded.
std::string DeleteQuery(const std::string& name, const std::string& region, const std::string& uid);
// "dbzone.cgi?delete=1&" + delete query
std::string DeleteNameAddress(const Zone& zone, const std::string& delete_query);

}  // namespace qh::setup
