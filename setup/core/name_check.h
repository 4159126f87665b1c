// Whether a host name may be registered in a zone: first the characters, then
// the zone's name service.
#pragma once

#include <string>

#include "setup/core/name_service_requests.h"
#include "setup/core/zone.h"

namespace qh::setup {

// The language key of what is wrong with the name's characters, or empty text.
// Blanks, letters, digits and other characters pass this local check.
std::string HostNameProblem(const std::string& name);

enum class NameVerdict { Invalid, Free, Taken, Unreachable };

struct NameCheckResult {
  NameVerdict verdict = NameVerdict::Invalid;
  std::string problem_key;  // Invalid: the language key of the message
  std::string full_name;    // name + "." + region
  std::string error;        // Unreachable: the failure and the address asked
};

// Asks the zone's name service whether the name is free: an answer that
// begins with "Not Set" means free, any other answer (an empty one too) taken.
NameCheckResult CheckHostName(const Zone& zone, const std::string& name, const Fetcher& fetch);

}  // namespace qh::setup
