#include "server/server.h"

#include <cerrno>

#include "common/files/app_path.h"
#include "common/files/file_list.h"
#include "common/files/folder_scan.h"
#include "common/support/language.h"
#include "common/access/password.h"
#include "common/records/record_file.h"
#include "platform/registry.h"
#include "server/ftp/ftp_listener.h"
#include "server/ftp/program_site.h"
#include "server/templates/menus.h"
#include "server/monitor/address_monitor.h"
#include "server/monitor/monitor_settings.h"

namespace qh {

namespace {

// The name service that the address monitor reports to, unless dnszone says otherwise.
constexpr std::string_view kDefaultRedirect = "";

}  // namespace

std::string ListenFailureText(const std::string& address, const std::string& port,
                              const asio::error_code& error) {
  std::string text = address + " port " + port + ": ";
  if (error == asio::error::access_denied)
    return text + "no permission (ports below 1024 need root or the CAP_NET_BIND_SERVICE capability)";
  if (error == asio::error::address_in_use) return text + "address in use (another program listens there)";
  if (error.value() == EADDRNOTAVAIL)
    return text + "this machine has no such address (check bindip)";
  return text + (error ? error.message() : std::string("cannot listen"));
}

TServer::TServer(asio::io_context& io, HttpLimits limits)
    : io_(io),
      authenticator_(io, users),
      site_(*this, authenticator_),
      http_(io, site_, limits),
      address_monitor_(std::make_unique<AddressMonitor>()) {
  SetLanguageTable(&language);
  // Saves cut short by a crash leave temporary files that may hold password hashes.
  RemoveInterruptedSaves(AppFile("settings"));
  RemoveInterruptedSaves(AppFile("var"));
  ReloadAll();
}

TServer::~TServer() {
  address_monitor_->Stop();
  ftp_.reset();
  http_.Stop();
  plugins_.UnloadAll();
  SetLanguageTable(nullptr);
}

std::string TServer::AppFile(std::string_view relative) const {
  return ProgramFolder() + std::string(relative);
}

void TServer::ReloadAll() {
  LoadRecordList(AppFile("settings/ftpfolders.db.txt"), ftp_folders);
  LoadRecordList(AppFile("settings/virtual.db.txt"), virtual_folders);
  LoadRecordList(AppFile("settings/user.db.txt"), users);
  system_settings.clear();
  DeriveSettings();
  RefreshLanguage();
  LoadRecordList(AppFile("var/wizard.edits.txt"), wizard_edits);
  ListPluginFolders();
  // The plug-in menus are read with the plug-in folders: at start and on reload.
  SetPluginMenuSource([entries = ReadPluginMenus(AppFile("plugins"))] { return entries; });
  LoadRecordList(AppFile("var/wizard.fields.txt"), wizard_fields);
}

void TServer::DeriveSettings() {
  LoadRecordList(AppFile("settings/system.db.txt"), system_settings);
  dnsaliasconf = FindRecord(system_settings, "const", "dnsaliasconf");
  serverconf = FindRecord(system_settings, "const", "serverconf");
  dnszone = FindRecord(system_settings, "const", "dnszone");
  ftpserverconf = FindRecord(system_settings, "const", "ftpserverconf");
  style_ = GetField(serverconf, "style", "default");
  LoadRecordList(AppFile("styles/" + style_ + "/style.sheet.txt"), style_sheet);
  redirect = GetField(dnszone, "redirect", kDefaultRedirect);
  redirect_path = GetField(dnszone, "redirectpath", "go/redir.cgi?");
  region = GetField(dnszone, "region", "home");

  std::string root = ExpandAppPath(GetField(serverconf, "rootdir", "[app]\\www"));
  std::string default_doc = GetField(serverconf, "defaultdoc", "index.html");
  std::string home = GetField(serverconf, "homefolder");
  if (!home.empty()) {
    std::string folder = FindRecord(virtual_folders, "virtual", home);
    root = ExpandAppPath(GetField(folder, "directory") + "\\");
    std::string index = GetField(folder, "index");
    if (!index.empty()) default_doc = index;
  }
  site_root_ = root;
  default_doc_ = default_doc;
}

void TServer::SaveSystemSettings() {
  PutRecord(system_settings, "const", "dnsaliasconf", dnsaliasconf);
  PutRecord(system_settings, "const", "serverconf", serverconf);
  PutRecord(system_settings, "const", "ftpserverconf", ftpserverconf);
  SaveRecordList(AppFile("settings/system.db.txt"), system_settings);
  DeriveSettings();
}

std::string TServer::RefreshLanguage() {
  std::string configured =
      GetField(FindRecord(system_settings, "const", "serverconf"), "language");
  if (!language_loaded_ || configured != language_name_) UseLanguage(configured);
  return configured;
}

void TServer::UseLanguage(const std::string& name) {
  language_loaded_ = true;
  language_name_ = name;
  LoadLanguage(name, language);
}

void TServer::LoadPlugins() { plugins_.LoadAll(ProgramFolder()); }

void TServer::ListPluginFolders() {
  TFileList folders;
  ScanFolder(folders, ".dir", AppFile("plugins"), "", false);
  plugin_folders_.clear();
  for (int i = 0; i < folders.Count(); ++i)
    if (folders.IsFolder(i)) plugin_folders_.push_back(folders.Name(i));
}

bool TServer::IsPluginFolder(std::string_view name) const {
  for (const std::string& folder : plugin_folders_)
    if (SameText(folder, name)) return true;
  return false;
}

bool TServer::SaveUsers() { return SaveRecordList(AppFile("settings/user.db.txt"), users); }

std::string TServer::GetConfig(std::string_view database) const {
  if (SameText(database, "server")) return serverconf;
  if (SameText(database, "ftpserver")) return ftpserverconf;
  if (SameText(database, "dnsalias")) return dnsaliasconf;
  return {};
}

void TServer::SetConfig(std::string_view database, const std::string& record, bool save) {
  if (SameText(database, "server"))
    serverconf = record;
  else if (SameText(database, "ftpserver"))
    ftpserverconf = record;
  else if (SameText(database, "dnsalias"))
    dnsaliasconf = record;
  else
    return;
  if (save) SaveSystemSettings();
}

std::string TServer::StyleValue(std::string_view section, std::string_view key,
                                std::string_view def) const {
  return GetField(FindRecord(style_sheet, "section", section), key, def);
}

std::string TServer::BuildId() const {
  return GetField(FindRecord(system_settings, "const", "build"), "id");
}

bool TServer::StartHttp() {
  const std::string address = GetField(serverconf, "bindip", "0.0.0.0");
  std::string port = GetField(serverconf, "bindport", "80");
  http_failure_.clear();
  bool listening = ListenHttpOn(address, port);
  if (!listening && port != "8080") {
    port = "8080";
    listening = ListenHttpOn(address, port);
  }
  std::string written = listening ? std::to_string(http_.BoundPort()) : port;
  platform::RegistryWrite(platform::Hive::LocalMachine, "\\software\\quillhaven\\", "port", written);
  // A server that serves nothing has no address to announce.
  if (listening) StartAddressMonitor(written);
  return listening;
}

bool TServer::ListenHttpOn(const std::string& address, const std::string& port) {
  if (http_.Listen(address, port)) return true;
  if (!http_failure_.empty()) http_failure_ += "; ";
  http_failure_ += ListenFailureText(address, port, http_.ListenError());
  return false;
}

void TServer::StartAddressMonitor(const std::string& http_port) {
  address_monitor_->Start(MonitorValuesOf(*this, http_port));
}

}  // namespace qh

namespace qh {

unsigned short TServer::StartFtp() {
  if (ftpserverconf.empty()) return 0;
  ftp_.reset();
  ftp_site_ = std::make_unique<ftp::ProgramSite>(*this, io_);
  ftp_ = std::make_unique<ftp::FtpListener>(io_, *ftp_site_);
  return ftp_->Listen() ? ftp_->BoundPort() : 0;
}

}  // namespace qh
