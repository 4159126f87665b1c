// The server object: the tables of the program folder, the settings derived
// from them, and the listeners.
#pragma once

#include <asio.hpp>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/records/records.h"
#include "common/support/language.h"
#include "server/access/authenticator.h"
#include "server/http/listener.h"
#include "server/https_service.h"
#include "server/plugins/plugin_registry.h"
#include "server/service/request_gate.h"
#include "server/settings/settings.h"
#include "server/site.h"
#include "server/table_store.h"
#include "server/users/user_store.h"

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

class Server {
 private:
  UserStore user_store_;  // first: the authenticator below reads its table

 public:
  explicit Server(asio::io_context& io, HttpLimits limits = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Starts the HTTP listener on serverconf bindip:bindport, falling back once
  // to 8080, and records the port in the registry. False when nothing listens.
  bool StartHttp();
  // Why StartHttp found nothing to listen on: one cause per port tried.
  const std::string& HttpFailure() const { return http_failure_; }
  // Starts the HTTPS listener when the settings ask for one (after StartHttp);
  // the port it listens on, or 0. A failure is logged and changes nothing else.
  unsigned short StartHttps();
  // Starts the FTP listener on ftpserverconf bindip:bindport when the settings
  // hold an FTP record; the port it listens on, or 0 (a failure is reported).
  unsigned short StartFtp();
  // The port the FTP listener listens on; 0 when there is none.
  unsigned short FtpPort() const;
  // Reads every table again (start-up and the reload request). Settings that
  // fail their check throw at start-up (the server must not start) and are
  // refused on a reload, which keeps the settings in use.
  void ReloadAll();

  // The settings as they stand now. A request takes them once, at its start;
  // whoever holds a snapshot keeps reading it unchanged.
  SettingsSnapshot settings() const { return tables_.settings(); }
  // Changes a copy of the settings and swaps it in. With save, the settings
  // records are written to settings/system.db.txt first and the derived values
  // (style, site root, ...) follow the change; when the file cannot be written
  // nothing changes and the answer is false.
  bool ChangeSettings(const std::function<void(Settings&)>& change, bool save = true);
  // The configured language's name ("" is english).
  const std::string& LanguageName() const { return languages_.site_language(); }
  // The language tables; each request takes the one it shows from here.
  LanguageTables& languages() { return languages_; }
  // The user table's only writer.
  UserStore& user_store() { return user_store_; }
  // A settings record by its database name: "server", "ftpserver", "dnsalias".
  std::string GetConfig(std::string_view database) const;
  // Replaces one; false when it was to be saved and could not be.
  bool SetConfig(std::string_view database, const std::string& record, bool save);
  // A value of the style sheet's record for the section.
  std::string StyleValue(std::string_view section, std::string_view key, std::string_view def = {}) const {
    return tables_.StyleValue(section, key, def);
  }
  // The id of the build record.
  std::string BuildId() const { return tables_.BuildId(); }
  // A paused service: holds every listener, connection and timer until Resume.
  // Called from another thread than the one that runs the server; returns once held.
  void Pause() { gate_.Close(); }
  void Resume() { gate_.Open(); }

  // Loads the plug-in libraries (at start, unless the server runs without them).
  void LoadPlugins();
  // The plug-in folders, their settings and their libraries.
  const PluginRegistry& plugins() const { return plugins_; }

  HttpListener& http() { return http_; }
  Authenticator& authenticator() { return authenticator_; }
  // The workers that make thumbnails, started at the first one asked for with
  // the serverconf values thumbnailworkers and thumbnailqueue of that moment.
  ThumbnailPool& thumbnails();
  std::string style() const { return tables_.settings()->style; }

  // The tables, each read from its file by ReloadAll and changed in memory
  // only by its store's named writers: the users through user_store(), the
  // others through table_store() (Replace: the forms editor's save, a
  // publish). Readers get const views. The request's language table, the
  // style sheet, user list and virtual folder list form the table block lent
  // to plug-ins, in that order.
  using Table = TableStore::Table;
  TableStore& table_store() { return tables_; }
  const RecordTable& table(Table name) const { return tables_.table(name); }
  const RecordTable& users() const { return user_store_.table(); }
  const RecordTable& virtual_folders() const { return table(Table::kVirtualFolders); }
  const RecordTable& ftp_folders() const { return table(Table::kFtpFolders); }
  const RecordTable& wizard_pages() const { return table(Table::kWizardPages); }
  const RecordTable& wizard_fields() const { return table(Table::kWizardFields); }
  const RecordTable& style_sheet() const { return table(Table::kStyleSheet); }
  // The parsed tables as they stand now (a request reads its own snapshot's).
  const UploadRoots& upload_roots() const { return tables_.settings()->tables->upload_roots; }
  const WizardUrls& wizard_urls() const { return tables_.settings()->tables->wizard_urls; }

 private:
  void KeepPasswordHash(const std::string& user, const std::string& clear_text, const std::string& hash);
  // Starts the address monitor with the settings as they stand and the HTTP port.
  void StartAddressMonitor(const std::string& http_port);
  bool ListenHttpOn(const std::string& address, const std::string& port);
  asio::io_context& io_;
  PluginRegistry plugins_;  // libraries unloaded after the listener has stopped
  RequestThreadGate gate_{io_};
  Authenticator authenticator_;
  WebSite site_;
  HttpListener http_;
  HttpsService https_;
  TableStore tables_;
  std::unique_ptr<ThumbnailPool> thumbnails_;
  std::string http_failure_;
  LanguageTables languages_;
  std::unique_ptr<AddressMonitor> address_monitor_;  // its own thread; stopped first
  std::unique_ptr<ftp::ProgramSite> ftp_site_;
  unsigned short OpenFtp();
  void ReloadFtp();
  bool ftp_started_ = false;  // set by StartFtp: reloads follow the FTP record from then on
  std::string ftp_place_;     // the address and port the FTP listener was opened for
  std::unique_ptr<ftp::FtpListener> ftp_;  // declared last: its sessions go before the rest
};

}  // namespace qh
