/*
 * Builds the addresses sent to the name service from a zone, encoding each typed value with
 * EncodeQueryValue, and wraps FetchNameService as the real Fetcher.
 */
#include "setup/core/name_service_requests.h"

#include "server/http/url.h"

namespace qh::setup {

namespace {

// The name service's own scripts live beside the zone's query script.
std::string ApiBase(const Zone& zone) { return zone.redirect; }

}  // namespace

Fetcher RealFetcher(std::chrono::milliseconds limit) {
  // The limit is captured by value, so every GET made through this Fetcher uses it.
  return [limit](const std::string& url) { return FetchNameService(url, limit); };
}

std::string NameCheckAddress(const Zone& zone, const std::string& name) {
  return zone.redirect + zone.redirect_path + "show=1&host=" + EncodeQueryValue(name) +
         "&domain=" + EncodeQueryValue(zone.region);
}

std::string AddNameAddress(const Zone& zone, const std::string& name, const std::string& version,
                           const std::string& uid, const std::string& mail,
                           const std::string& port) {
  // The uid is sent as the pw field.
  return ApiBase(zone) + "dbzone.cgi?add=1&host=" + EncodeQueryValue(name) +
         "&domain=" + EncodeQueryValue(zone.region) + "&version=" + EncodeQueryValue(version) +
         "&pw=" + EncodeQueryValue(uid) + "&mail=" + EncodeQueryValue(mail) +
         "&port=" + EncodeQueryValue(port);
}

std::string PortOpenAddress(const Zone& zone, const std::string& port, const std::string& version,
                            int conntype, const std::string& uid) {
  // Version and connection type are joined before encoding: version "5" and conntype 1 give the
  // value "5CONT1".
  return ApiBase(zone) + "portopen.pl?queryport=" + EncodeQueryValue(port) +
         "&version=" + EncodeQueryValue(version + "CONT" + std::to_string(conntype)) +
         "&uid=" + EncodeQueryValue(uid);
}

std::string DeleteQuery(const std::string& name, const std::string& region, const std::string& uid) {
  return "host=" + EncodeQueryValue(name) + "&domain=" + EncodeQueryValue(region) +
         "&pw=" + EncodeQueryValue(uid);
}

std::string DeleteNameAddress(const Zone& zone, const std::string& delete_query) {
  // The delete query is appended as it is, since DeleteQuery has already encoded its values;
  // encoding it again would also encode its '&' and '='.
  return ApiBase(zone) + "dbzone.cgi?delete=1&" + delete_query;
}

}  // namespace qh::setup
