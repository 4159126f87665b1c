/*
 * Checks a host name's characters locally, then asks the zone's name service whether the name is
 * free, through a Fetcher so that the request can be replaced.
 */
#include "setup/core/name_check.h"

#include <array>
#include <string_view>

namespace qh::setup {

std::string HostNameProblem(const std::string& name) {
  if (name.empty()) return "en_no_server_name_error";
  // The pound sign is looked for as its UTF-8 sequence: its Latin-1 byte alone
  // would also match inside other letters' sequences.
  static constexpr std::string_view kRefused = ".<>@:=-|\\!\"$%^&*()_+~}{[]#;/?,`'";
  if (name.find_first_of(kRefused) != std::string::npos ||
      name.find("\xC2\xA3") != std::string::npos)
    return "en_server_format_error";
  return "";
}

NameCheckResult CheckHostName(const Zone& zone, const std::string& name, const Fetcher& fetch) {
  NameCheckResult result;
  // full_name is filled before any check, so an Invalid or Unreachable result carries it too.
  result.full_name = name + "." + zone.region;
  result.problem_key = HostNameProblem(name);
  if (!result.problem_key.empty()) return result;
  const std::string address = NameCheckAddress(zone, name);
  // A zone with no redirect is treated as an unreachable service, and no request is sent.
  FetchResult reply = zone.redirect.empty()
                          ? FetchResult{false, 0, "", "the zone names no name service"}
                          : fetch(address);
  if (!reply.ok) {
    result.verdict = NameVerdict::Unreachable;
    result.error = reply.error + ": url=" + zone.redirect + zone.redirect_path + "show=" + name +
                   "&region=" + zone.region;
    return result;
  }
  // Only the start of the answer is compared, with its case as it is.
  result.verdict = reply.body.starts_with("Not Set") ? NameVerdict::Free : NameVerdict::Taken;
  return result;
}

}  // namespace qh::setup
