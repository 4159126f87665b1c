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
  RemoveInterruptedSaves(ProgramFolder() + "settings");
  RemoveInterruptedSaves(ProgramFolder() + "var");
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
    limits.threads = CountField(tables_.settings()->serverconf, "thumbnailworkers", processors);
    limits.queue = CountField(tables_.settings()->serverconf, "thumbnailqueue", limits.queue);
    thumbnails_ = std::make_unique<ThumbnailPool>(io_, limits);
  }
  return *thumbnails_;
}

void Server::ReloadAll() {
  // The folders may be published no longer: the pages shown from now on ask again.
  if (thumbnails_) thumbnails_->CancelAhead();
  user_store_.Load();
  // Settings that are refused keep their records; the tables are new all the same.
  if (tables_.Load()) languages_.SetSiteLanguage(tables_.settings()->language);
  // Language files may have changed on disk: read them again as requests ask.
  languages_.Forget();
  ForgetResolvedRoots();
  plugins_.Scan(ProgramFolder());
  // A renewed certificate is taken here, without a restart.
  https_.Reload(*tables_.settings());
  ReloadFtp();
}

bool Server::ChangeSettings(const std::function<void(Settings&)>& change, bool save) {
  if (!tables_.ChangeSettings(change, save)) return false;
  // The language follows a saved change only, as the style does.
  if (save) languages_.SetSiteLanguage(tables_.settings()->language);
  return true;
}

void Server::LoadPlugins() { plugins_.LoadLibraries(); }


std::string Server::GetConfig(std::string_view database) const {
  const std::string* record = tables_.settings()->Record(database);
  return record ? *record : std::string();
}

bool Server::SetConfig(std::string_view database, const std::string& record, bool save) {
  if (!tables_.settings()->Record(database)) return true;
  return ChangeSettings([&](Settings& settings) { *settings.Record(database) = record; }, save);
}

bool Server::StartHttp() {
  const std::string address = tables_.settings()->Server("bindip", "0.0.0.0");
  std::string port = tables_.settings()->Server("bindport", "80");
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

unsigned short Server::StartHttps() { return https_.Start(*tables_.settings()); }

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
  ftp_place_ = FtpPlace(*tables_.settings());
  if (ftp_place_.empty()) {
    if (ftp_) ftp_->Stop();
    return 0;
  }
  if (!ftp_site_) ftp_site_ = std::make_unique<ftp::ProgramSite>(*this, io_);
  if (!ftp_) ftp_ = std::make_unique<ftp::FtpListener>(io_, *ftp_site_);
  if (ftp_->Listen()) return ftp_->BoundPort();
  const std::string& conf = tables_.settings()->ftpserverconf;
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
  const std::string place = FtpPlace(*tables_.settings());
  if (place == ftp_place_ && (place.empty() || listening)) return;
  if (const unsigned short port = OpenFtp())
    ReportProblem("ftp: now listening on " + GetField(tables_.settings()->ftpserverconf, "bindip", "0.0.0.0") +
                  " port " + std::to_string(port));
  else if (place.empty() && listening)
    ReportProblem("ftp: stopped (no ftpserverconf record)");
}

unsigned short Server::FtpPort() const { return ftp_ ? ftp_->BoundPort() : 0; }

}  // namespace qh
