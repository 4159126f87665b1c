// The save at the end of the basic configuration: the first user, the local
// log-in for the tray manager, the server's first settings, and the server
// installed or restarted on them.
#pragma once

#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>

#include "common/records/records.h"
#include "setup/core/first_user.h"
#include "setup/core/name_service_requests.h"
#include "setup/core/server_registration.h"
#include "setup/core/zone.h"

namespace qh::setup {

// Where the tray manager finds the local log-in (user hive).
inline constexpr char kUserKey[] = "\\SOFTWARE\\Quillhaven\\";

struct ConfigurationInput {
  FirstUser user;
  std::string language;
  std::string host_name;      // empty: no name is registered
  std::string uid;
  std::string local_port;
  std::string external_port;
  Zone zone;
  std::string build_record;
  std::string version;        // VersionText of the requests
};

// "dd mmm yyyy hh:nn:ss" with the English month abbreviation.
std::string FirstRunStamp(const std::tm& local_time);

// The first user's record, its password hashed like every stored password.
std::string FirstUserRecord(const FirstUser& user);
// The server's settings record as the first run writes it.
std::string ServerRecord(const ConfigurationInput& input);

// Inserts the first-run records at the top of the table, so that it then
// begins with the zone record, the build record, the FTP record, the server
// record, the alias record and the dated comment line.
void InsertFirstRunRecords(RecordTable& system, const ConfigurationInput& input,
                           const std::tm& local_time);

// The server of a packaged install refused or could not take the change; the
// text says so and what to do, for a plain window rather than an error report.
class SiteChangeRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The settings' fields the first run sets through the server's administration
// (setup/core/site_admin.h), where this program may not write the files: the
// server record's fields as ServerRecord has them, apart from its const.
std::string ServerFields(const ConfigurationInput& input);

class ConfigurationSave {
 public:
  // Shows a progress text (a language key) and names the step reached for
  // an error report.
  using Progress = std::function<void(const std::string& key)>;
  using Notice = std::function<void(const std::string& text)>;

  ConfigurationSave(std::string program_folder, ServerRegistration& server, Fetcher fetch,
                    Progress progress, Notice notice);

  // Saves everything and starts the server. Raises std::runtime_error on a
  // failure that stops the save; step() then names where it stopped. Where
  // the settings are the server's own (WritesSettingsDirectly is false) the
  // running server saves them, and its refusal is a SiteChangeRefused.
  void Run(const ConfigurationInput& input);
  const std::string& step() const { return step_; }

 private:
  void RegisterName(const ConfigurationInput& input);
  void SaveFirstUser(const ConfigurationInput& input);
  void SaveSystemSettings(const ConfigurationInput& input);
  void StartServer();
  void SaveThroughServer(const ConfigurationInput& input);
  void RestartForNewPort(const std::string& port);

  std::string folder_;
  ServerRegistration& server_;
  Fetcher fetch_;
  Progress progress_;
  Notice notice_;
  std::string step_ = "start";
};

}  // namespace qh::setup
