/*
 * Turns the raw settings records into the typed values a request reads. DeriveSettings copies four
 * records out of the system table, attaches the request tables and then calls DeriveFromRecords.
 * DeriveFromRecords parses the server and dnszone records and picks the site root and default
 * document, letting a configured home folder override rootdir and defaultdoc. Record maps a forms
 * database name to the member holding its record text; the non-const overload reuses the const
 * one.
 */
#include "server/settings/settings.h"

#include "common/files/app_path.h"

namespace qh {

namespace {

// The name service that the address monitor reports to, unless dnszone says otherwise.
constexpr std::string_view kDefaultRedirect = "";

}  // namespace

ServerValues ServerValuesOf(const std::string& server) {
  ServerValues values;
  // A missing field reads as its default "run", so first_run is true unless the record names some
  // other value.
  values.first_run = GetField(server, "firstrun", "run") == "run";
  values.login_banner_hidden = GetField(server, "loginbanner", "show") == "hide";
  // Any value but "no", including a missing field, keeps thumbnails on.
  values.thumbnails_ahead = GetField(server, "thumbnailsahead", "yes") != "no";
  values.home_folder = GetField(server, "homefolder");
  values.root_dir = ExpandAppPath(GetField(server, "rootdir", "[app]\\www"));
  values.default_doc_name = GetField(server, "defaultdoc", "index.html");
  values.name = GetField(server, "name");
  // Every value but "deny", including a missing field, allows addresses.
  values.addresses_allowed = GetField(server, "ipdefault") != "deny";
  values.address_list = GetField(server, "iplist");
  return values;
}

const std::string* Settings::Record(std::string_view database) const {
  if (SameText(database, "server")) return &serverconf;
  if (SameText(database, "ftpserver")) return &ftpserverconf;
  if (SameText(database, "dnsalias")) return &dnsaliasconf;
  return nullptr;
}

std::string* Settings::Record(std::string_view database) {
  // Both pointers name members of this object, which is non-const here, so casting const away
  // gives a writable record.
  return const_cast<std::string*>(static_cast<const Settings&>(*this).Record(database));
}

Settings DeriveSettings(const RecordTable& system_settings,
                        std::shared_ptr<const RequestTables> tables) {
  Settings settings;
  settings.dnsaliasconf = FindRecord(system_settings, "const", "dnsaliasconf");
  settings.serverconf = FindRecord(system_settings, "const", "serverconf");
  settings.dnszone = FindRecord(system_settings, "const", "dnszone");
  settings.ftpserverconf = FindRecord(system_settings, "const", "ftpserverconf");
  settings.tables = std::move(tables);
  // Must come after tables is set, because deriving the site root reads the tables' folder table.
  DeriveFromRecords(settings);
  return settings;
}

void DeriveFromRecords(Settings& settings) {
  const std::string& zone = settings.dnszone;
  settings.server = ServerValuesOf(settings.serverconf);
  settings.style = GetField(settings.serverconf, "style", "default");
  settings.language = GetField(settings.serverconf, "language");
  settings.redirect = GetField(zone, "redirect", kDefaultRedirect);
  settings.redirect_path = GetField(zone, "redirectpath", "go/redir.cgi?");
  settings.region = GetField(zone, "region", "home");

  std::string root = settings.server.root_dir;
  std::string default_doc = settings.server.default_doc_name;
  // A home folder overrides rootdir; an unknown one leaves directory empty, so the root becomes
  // ExpandAppPath("\\").
  if (const std::string& home = settings.server.home_folder; !home.empty()) {
    const VirtualFolder* folder = settings.tables->folders.Find(home);
    const std::string directory = folder ? folder->directory : std::string();
    root = ExpandAppPath(directory + "\\");
    // The folder's own index replaces the configured default document only when it is non-empty.
    if (folder && !folder->index.empty()) default_doc = folder->index;
  }
  settings.site_root = root;
  // The home folder's root is held by the folder table already.
  settings.site_root_held = settings.tables->folders.SharedRoot(root);
  // When the folder table does not hold this root, open it here; the result stays null when the
  // folder is missing.
  if (!settings.site_root_held) settings.site_root_held = HeldFolder::Open(root);
  settings.default_doc = default_doc;
}

}  // namespace qh
