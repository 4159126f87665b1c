// The wizard's network check: what the name service knows of this server and
// whether the server answers from outside and from this machine.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/records/records.h"
#include "setup/core/name_service_requests.h"

namespace qh::setup {

// Looks a host name up; the address in dotted form, or nothing on an error.
using Resolver = std::function<std::optional<std::string>(const std::string& host)>;
Resolver SystemResolver();

struct NetworkCheckInput {
  std::string name;        // serverconf name
  std::string domain;      // the first zone's region
  std::string port;        // serverconf bindport
  std::string api;         // the name service's address (the first zone's redirect), ending with '/'
};

struct NetworkCheckResult {
  std::string dns;          // sdns: where ip-<name>.<domain> resolves, or the error text
  std::string getip;        // sgetip: this machine's public address as the name service sees it
  std::string remote;       // sremote: the address registered for the name
  std::string remote_test;  // sremotetest: the language text of the outside test
  std::string local;        // slocal: the language text of the local test
  std::vector<std::string> verdict_keys;  // what stest adds, as language keys
  std::string error;        // a name-service request failed: the check ended here
};

// Runs the check. Texts are looked up in the language table (empty when missing).
NetworkCheckResult RunNetworkCheck(const NetworkCheckInput& in, const Fetcher& fetch,
                                   const Resolver& resolve, const RecordTable& language);

// The verdict of the check as language keys.
std::vector<std::string> NetworkVerdict(bool local_ok, bool remote_ok, const std::string& port,
                                        const std::string& dns, const std::string& getip,
                                        const std::string& remote);

}  // namespace qh::setup
