#include "server/server.h"

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "common/files/app_path.h"
#include "common/files/file_list.h"
#include "common/files/folder_scan.h"
#include "common/support/language.h"
#include "common/access/password.h"
#include "common/records/record_file.h"
#include "platform/registry.h"
#include "server/folders/confined_path.h"
#include "server/folders/thumbnail_pool.h"
#include "server/ftp/ftp_listener.h"
#include "server/ftp/program_site.h"
#include "server/monitor/address_monitor.h"
#include "server/monitor/monitor_settings.h"
#include "server/problem_log.h"
#include "server/settings/settings_check.h"

namespace qh {

namespace {

// A positive count from a settings field; fallback when absent or unreadable.
size_t CountField(const std::string& record, std::string_view name, size_t fallback) {
  const std::string text = GetField(record, name);
  size_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value > 0 ? value : fallback;
}

}  // namespace

std::string ListenFailureText(const std::string& address, const std::string& port,
                              const asio::error_code& error) {
  std::string text = address + " port " + port + ": ";
  if (error == asio::error::access_denied)
    return text + "no permission (ports below 1024 need root or the CAP_NET_BIND_SERVICE capability)";
  if (error == asio::error::address_in_use) return text + "address in use (another program listens there)";
  if (error.value() == EADDRNOTAVAIL)
    return text + "this machine has no such address (check bindip)";
  if (error.value() == EAFNOSUPPORT) return text + "this machine has no IPv6 (check bindip)";
  return text + (error ? error.message() : std::string("cannot listen"));
}

Server::Server(asio::io_context& io, HttpLimits limits)
    : user_store_(ProgramFolder() + "settings/user.db.txt"),
      io_(io),
      authenticator_(io, user_store_.table(),
                     [this](const std::string& user, const std::string& clear_text, const std::string& hash) {
                       KeepPasswordHash(user, clear_text, hash);
                     }),
      site_(*this, authenticator_),
      http_(io, site_, limits),
      https_(io, site_, limits, http_),
      address_monitor_(std::make_unique<AddressMonitor>()) {
  // Saves cut short by a crash leave temporary files that may hold password hashes.
  RemoveInterruptedSaves(AppFile("settings"));
  RemoveInterruptedSaves(AppFile("var"));
  ReloadAll();
}

// An old clear-text password is replaced by its hash, unless it changed while
// the hash was made; a save that fails is tried again at the next sign-in.
void Server::KeepPasswordHash(const std::string& user, const std::string& clear_text, const std::string& hash) {
  std::string record = user_store_.Find(user);
  if (record.empty() || GetField(record, "password") != clear_text) return;
  SetField(record, "password", hash);
  user_store_.Put(user, record);
}

Server::~Server() {
  address_monitor_->Stop();
  ftp_.reset();
  https_.Stop();
  http_.Stop();
  plugins_.UnloadLibraries();
}

ThumbnailPool& Server::thumbnails() {
  if (!thumbnails_) {
    // One worker per processor, up to four: the workers run below the request
    // thread's priority, so they only take what it leaves.
    const size_t processors = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    ThumbnailPool::Limits limits;
    limits.threads = CountField(settings_->serverconf, "thumbnailworkers", processors);
    limits.queue = CountField(settings_->serverconf, "thumbnailqueue", limits.queue);
    thumbnails_ = std::make_unique<ThumbnailPool>(io_, limits);
  }
  return *thumbnails_;
}

std::string Server::AppFile(std::string_view relative) const {
  return ProgramFolder() + std::string(relative);
}

void Server::ReloadAll() {
  // The folders may be published no longer: the pages shown from now on ask again.
  if (thumbnails_) thumbnails_->CancelAhead();
  LoadRecordList(AppFile("settings/ftpfolders.db.txt"), ftp_folders_);
  LoadRecordList(AppFile("settings/virtual.db.txt"), virtual_folders_);
  LoadRecordList(AppFile("var/wizard.edits.txt"), wizard_edits_);
  LoadRecordList(AppFile("var/wizard.fields.txt"), wizard_fields_);
  user_store_.Load();
  // Settings that are refused keep their records; the tables are new all the same.
  if (!LoadSettings()) RefreshTables();
  // Language files may have changed on disk: read them again as requests ask.
  languages_.Forget();
  ForgetResolvedRoots();
  plugins_.Scan(ProgramFolder());
  // A renewed certificate is taken here, without a restart.
  https_.Reload(*settings_);
  ReloadFtp();
}

// A file that cannot be used whole is refused: at start the server does not
// start, on a reload it keeps the settings it runs with.
bool Server::LoadSettings() {
  const std::string file = AppFile("settings/system.db.txt");
  RecordTable records;
  if (!LoadRecordList(file, records) && settings_) {
    ReportProblem("cannot read " + file + "; the settings in use are kept");
    return false;
  }
  const std::vector<SettingsProblem> problems = CheckSettingsLines(records);
  if (!problems.empty()) {
    const std::string text = DescribeSettingsProblems(file, problems);
    if (!settings_)
      throw std::runtime_error("the settings cannot be used:\n" + text +
                               "\nCorrect the line and start again.");
    ReportProblem("the settings were not reloaded:\n" + text + "\nThe settings in use are kept.");
    return false;
  }
  system_settings_ = std::move(records);
  auto settings = std::make_shared<Settings>(DeriveSettings(system_settings_, ParseTables()));
  LoadStyleSheet(settings->style);
  languages_.SetSiteLanguage(settings->language);
  settings_ = std::move(settings);
  return true;
}

// The style's name comes from the settings: it names one folder of styles/ or nothing.
void Server::LoadStyleSheet(const std::string& style) {
  const std::optional<ConfinedPath> folder = ConfinedPath(AppFile("styles")).Join(style);
  if (!folder || folder->segments().size() != 1) return;
  LoadRecordList(folder->Full() + "/style.sheet.txt", style_sheet_);
}

bool Server::SaveSettingsRecords(const Settings& settings) {
  RecordTable records = system_settings_;
  PutRecord(records, "const", "dnsaliasconf", settings.dnsaliasconf);
  PutRecord(records, "const", "serverconf", settings.serverconf);
  PutRecord(records, "const", "ftpserverconf", settings.ftpserverconf);
  if (!SaveRecordList(AppFile("settings/system.db.txt"), records)) return false;
  system_settings_ = std::move(records);
  return true;
}

bool Server::ChangeSettings(const std::function<void(Settings&)>& change, bool save) {
  auto next = std::make_shared<Settings>(*settings_);
  change(*next);
  // The server record's fields read as it now stands, saved or not; the
  // style, language and site root follow a saved change only.
  next->server = ServerValuesOf(next->serverconf);
  if (save) {
    if (!SaveSettingsRecords(*next)) return false;
    DeriveFromRecords(*next);
    LoadStyleSheet(next->style);
    languages_.SetSiteLanguage(next->language);
  }
  settings_ = std::move(next);
  return true;
}

void Server::LoadPlugins() { plugins_.LoadLibraries(); }


std::string Server::GetConfig(std::string_view database) const {
  const std::string* record = settings_->Record(database);
  return record ? *record : std::string();
}

bool Server::SetConfig(std::string_view database, const std::string& record, bool save) {
  if (!settings_->Record(database)) return true;
  return ChangeSettings([&](Settings& settings) { *settings.Record(database) = record; }, save);
}

std::string Server::StyleValue(std::string_view section, std::string_view key,
                                std::string_view def) const {
  return GetField(FindRecord(style_sheet_, "section", section), key, def);
}

std::string Server::BuildId() const {
  return GetField(FindRecord(system_settings_, "const", "build"), "id");
}

std::shared_ptr<const RequestTables> Server::ParseTables() const {
  auto tables = std::make_shared<RequestTables>();
  tables->folders = FolderTable(virtual_folders_);
  tables->upload_roots = UploadRoots(ftp_folders_, virtual_folders_);
  tables->wizard_urls = WizardUrls(wizard_edits_);
  return tables;
}

RecordTable& Server::MutableTable(Table name) {
  switch (name) {
    case Table::kVirtualFolders: return virtual_folders_;
    case Table::kFtpFolders: return ftp_folders_;
    case Table::kWizardPages: return wizard_edits_;
    case Table::kWizardFields: return wizard_fields_;
    case Table::kStyleSheet: break;
  }
  return style_sheet_;
}

const RecordTable& Server::table(Table name) const { return const_cast<Server*>(this)->MutableTable(name); }

// The settings records stay; only the parsed tables are new. The site root
// follows a changed home folder at the next reload, as it always has.
void Server::ReplaceTable(Table name, RecordTable records) {
  MutableTable(name) = std::move(records);
  if (name != Table::kWizardFields && name != Table::kStyleSheet) RefreshTables();
}

void Server::RefreshTables() {
  auto next = std::make_shared<Settings>(*settings_);
  next->tables = ParseTables();
  settings_ = std::move(next);
}

bool Server::StartHttp() {
  const std::string address = settings_->Server("bindip", "0.0.0.0");
  std::string port = settings_->Server("bindport", "80");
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

unsigned short Server::StartHttps() { return https_.Start(*settings_); }

bool Server::ListenHttpOn(const std::string& address, const std::string& port) {
  if (http_.Listen(address, port)) return true;
  if (!http_failure_.empty()) http_failure_ += "; ";
  http_failure_ += ListenFailureText(address, port, http_.ListenError());
  return false;
}

void Server::StartAddressMonitor(const std::string& http_port) {
  address_monitor_->Start(MonitorValuesOf(*this, http_port));
}

}  // namespace qh

namespace qh {

namespace {

// Where the FTP listener is to be: empty when there is no FTP record.
std::string FtpPlace(const Settings& settings) {
  if (settings.ftpserverconf.empty()) return {};
  return GetField(settings.ftpserverconf, "bindip", "0.0.0.0") + " port " +
         GetField(settings.ftpserverconf, "bindport", "21");
}

}  // namespace

unsigned short Server::StartFtp() {
  ftp_started_ = true;
  return OpenFtp();
}

unsigned short Server::OpenFtp() {
  ftp_place_ = FtpPlace(*settings_);
  if (ftp_place_.empty()) {
    if (ftp_) ftp_->Stop();
    return 0;
  }
  if (!ftp_site_) ftp_site_ = std::make_unique<ftp::ProgramSite>(*this, io_);
  if (!ftp_) ftp_ = std::make_unique<ftp::FtpListener>(io_, *ftp_site_);
  if (ftp_->Listen()) return ftp_->BoundPort();
  const std::string& conf = settings_->ftpserverconf;
  ReportProblem("ftp: cannot listen for FTP: " +
                ListenFailureText(GetField(conf, "bindip", "0.0.0.0"), GetField(conf, "bindport", "21"),
                                  ftp_->ListenError()) +
                "; the web server goes on without FTP");
  return 0;
}

// A reload moves, starts or stops the FTP listener as its record now says;
// one that could not listen tries again.
void Server::ReloadFtp() {
  if (!ftp_started_) return;
  const bool listening = ftp_ && ftp_->Listening();
  const std::string place = FtpPlace(*settings_);
  if (place == ftp_place_ && (place.empty() || listening)) return;
  if (const unsigned short port = OpenFtp())
    ReportProblem("ftp: now listening on " + GetField(settings_->ftpserverconf, "bindip", "0.0.0.0") +
                  " port " + std::to_string(port));
  else if (place.empty() && listening)
    ReportProblem("ftp: stopped (no ftpserverconf record)");
}

unsigned short Server::FtpPort() const { return ftp_ ? ftp_->BoundPort() : 0; }

}  // namespace qh
