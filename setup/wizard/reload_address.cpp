/*
 * Builds the reload addresses and request targets by plain string joining. Only the folder name is
 * percent-encoded; the port and the time are inserted as given.
 */
#include "setup/wizard/reload_address.h"

#include "server/http/url.h"

namespace qh::setup {

std::string ReloadTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  // The format gives 14 digits plus the terminator, well within the 32-byte buffer.
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
  return text;
}

std::string LocalAddress(const std::string& port, const std::string& path) {
  return "http://localhost:" + port + path;
}

std::string ReloadTarget(const std::string& time) { return "/?dataload=now&time=" + time; }

std::string FolderReloadTarget(const std::string& name, const std::string& time) {
  return "/" + UrlEncode(name) + "/?dataload=now&time=" + time;
}

std::string ReloadAddress(const std::string& port, const std::string& time) {
  return LocalAddress(port, "?dataload=now&time=" + time);
}

std::string FolderReloadAddress(const std::string& port, const std::string& name,
                                const std::string& time) {
  return LocalAddress(port, FolderReloadTarget(name, time));
}

}  // namespace qh::setup
