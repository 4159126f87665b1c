// The server object: the tables of the program folder, the settings derived
// from them, and the listeners.
#pragma once

#include <asio.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/records/records.h"
#include "server/access/authenticator.h"
#include "server/http/listener.h"
#include "server/plugins/plugin_host.h"
#include "server/service/request_gate.h"
#include "server/site.h"

namespace qh {

class AddressMonitor;
class ThumbnailPool;

// Why a listener could not open address:port, in words for the owner.
std::string ListenFailureText(const std::string& address, const std::string& port,
                              const asio::error_code& error);

namespace ftp {
class FtpListener;
class ProgramSite;
}  // namespace ftp

class TServer {
 public:
  explicit TServer(asio::io_context& io, HttpLimits limits = {});
  ~TServer();
  TServer(const TServer&) = delete;
  TServer& operator=(const TServer&) = delete;

  // Starts the HTTP listener on serverconf bindip:bindport, falling back once
  // to 8080, and records the port in the registry. False when nothing listens.
  bool StartHttp();
  // Why StartHttp found nothing to listen on: one cause per port tried.
  const std::string& HttpFailure() const { return http_failure_; }
  // Starts the address monitor with the settings as they stand and the HTTP port.
  void StartAddressMonitor(const std::string& http_port);
  // Starts the FTP listener on ftpserverconf bindip:bindport when the settings
  // hold an FTP record; the port it listens on, or 0.
  unsigned short StartFtp();
  // Reads every table again (start-up and the reload request).
  void ReloadAll();
  // Loads the system settings and derives the texts, the style and the site root.
  void DeriveSettings();
  // Writes the settings records back to settings/system.db.txt and derives again.
  void SaveSystemSettings();
  // Loads the configured language when it changed; returns its name.
  std::string RefreshLanguage();
  // Makes a language current for the rest of a request (a user's own language).
  void UseLanguage(const std::string& name);
  // True when plugins/<name> is a folder (read at start and on every reload).
  bool IsPluginFolder(std::string_view name) const;
  // The sub-folders of plugins/ in the order of the folder scan (start and reload).
  const std::vector<std::string>& plugin_folders() const { return plugin_folders_; }
  // The name of the language table now loaded.
  const std::string& LanguageName() const { return language_name_; }
  // Saves the user table to settings/user.db.txt; false when it cannot be written.
  bool SaveUsers();
  // A settings record by its database name: "server", "ftpserver", "dnsalias".
  std::string GetConfig(std::string_view database) const;
  void SetConfig(std::string_view database, const std::string& record, bool save);
  // A value of the style sheet's record for the section.
  std::string StyleValue(std::string_view section, std::string_view key,
                         std::string_view def = {}) const;
  // The id of the build record.
  std::string BuildId() const;
  // A paused service: holds every listener, connection and timer until Resume.
  // Called from another thread than the one that runs the server; returns once held.
  void Pause() { gate_.Close(); }
  void Resume() { gate_.Open(); }

  // Loads the plug-in libraries (at start, unless the server runs without them).
  void LoadPlugins();
  const PluginHost& plugins() const { return plugins_; }

  HttpListener& http() { return http_; }
  Authenticator& authenticator() { return authenticator_; }
  // The workers that make thumbnails, started at the first one asked for with
  // the serverconf values thumbnailworkers and thumbnailqueue of that moment.
  ThumbnailPool& thumbnails();
  const std::string& style() const { return style_; }
  // The folder that paths without a folder of their own map to, and the
  // document of a path that ends in '/'.
  const std::string& site_root() const { return site_root_; }
  const std::string& default_doc() const { return default_doc_; }

  // The tables. The language table, style sheet, user list and virtual folder
  // list form the table block lent to plug-ins, in that order.
  RecordTable language;
  RecordTable style_sheet;
  RecordTable users;
  RecordTable virtual_folders;
  RecordTable system_settings;
  RecordTable ftp_folders;
  RecordTable wizard_edits;
  RecordTable wizard_fields;

  // The settings records as texts; every page reads settings from these.
  std::string serverconf, ftpserverconf, dnsaliasconf, dnszone;
  std::string redirect, redirect_path, region;

 private:
  std::string AppFile(std::string_view relative) const;
  void ListPluginFolders();
  bool ListenHttpOn(const std::string& address, const std::string& port);
  asio::io_context& io_;
  PluginHost plugins_;  // unloaded after the listener has stopped
  RequestThreadGate gate_{io_};
  Authenticator authenticator_;
  WebSite site_;
  HttpListener http_;
  std::unique_ptr<ThumbnailPool> thumbnails_;
  std::string style_;
  std::string http_failure_;
  std::string site_root_, default_doc_;
  std::vector<std::string> plugin_folders_;
  std::string language_name_;
  bool language_loaded_ = false;
  std::unique_ptr<AddressMonitor> address_monitor_;  // its own thread; stopped first
  std::unique_ptr<ftp::ProgramSite> ftp_site_;
  std::unique_ptr<ftp::FtpListener> ftp_;  // declared last: its sessions go before the rest
};

}  // namespace qh
