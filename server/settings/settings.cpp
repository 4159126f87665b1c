#include "server/settings/settings.h"

#include "common/files/app_path.h"

namespace qh {

namespace {

// The name service that the address monitor reports to, unless dnszone says otherwise.
constexpr std::string_view kDefaultRedirect = "";

}  // namespace

const std::string* Settings::Record(std::string_view database) const {
  if (SameText(database, "server")) return &serverconf;
  if (SameText(database, "ftpserver")) return &ftpserverconf;
  if (SameText(database, "dnsalias")) return &dnsaliasconf;
  return nullptr;
}

std::string* Settings::Record(std::string_view database) {
  return const_cast<std::string*>(static_cast<const Settings&>(*this).Record(database));
}

Settings DeriveSettings(const RecordTable& system_settings, const RecordTable& virtual_folders) {
  Settings settings;
  settings.dnsaliasconf = FindRecord(system_settings, "const", "dnsaliasconf");
  settings.serverconf = FindRecord(system_settings, "const", "serverconf");
  settings.dnszone = FindRecord(system_settings, "const", "dnszone");
  settings.ftpserverconf = FindRecord(system_settings, "const", "ftpserverconf");
  DeriveFromRecords(settings, virtual_folders);
  return settings;
}

void DeriveFromRecords(Settings& settings, const RecordTable& virtual_folders) {
  const std::string& server = settings.serverconf;
  const std::string& zone = settings.dnszone;
  settings.style = GetField(server, "style", "default");
  settings.language = GetField(server, "language");
  settings.redirect = GetField(zone, "redirect", kDefaultRedirect);
  settings.redirect_path = GetField(zone, "redirectpath", "go/redir.cgi?");
  settings.region = GetField(zone, "region", "home");

  std::string root = ExpandAppPath(GetField(server, "rootdir", "[app]\\www"));
  std::string default_doc = GetField(server, "defaultdoc", "index.html");
  const std::string home = GetField(server, "homefolder");
  if (!home.empty()) {
    const std::string folder = FindRecord(virtual_folders, "virtual", home);
    root = ExpandAppPath(GetField(folder, "directory") + "\\");
    const std::string index = GetField(folder, "index");
    if (!index.empty()) default_doc = index;
  }
  settings.site_root = root;
  settings.default_doc = default_doc;
}

}  // namespace qh
