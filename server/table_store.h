// The tables of the program folder that the server reads besides the users
// (the virtual folders, the FTP folders, the forms editor's pages and fields,
// the style sheet, the system settings records) and the settings snapshot
// made from them. Its writers are named: Load (start-up and the reload
// request), Replace (the forms editor's save, a publish) and ChangeSettings.
// Readers get const references. Used on the request thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/records/records.h"
#include "server/settings/settings.h"

namespace qh {

class TableStore {
 public:
  enum class Table { kVirtualFolders, kFtpFolders, kWizardPages, kWizardFields, kStyleSheet };

  TableStore() = default;
  TableStore(const TableStore&) = delete;
  TableStore& operator=(const TableStore&) = delete;

  // Reads every table and the settings from their files. Settings that fail
  // their check throw while there are none yet (the server must not start)
  // and are refused later, keeping the settings in use (the answer is false;
  // the tables are new all the same).
  bool Load();

  const RecordTable& table(Table name) const;
  // Makes records the table; the parsed tables requests read (the settings
  // snapshot's RequestTables) follow at once. The file is the caller's.
  void Replace(Table name, RecordTable records);

  // The settings as they stand now; whoever holds a snapshot keeps reading it unchanged.
  SettingsSnapshot settings() const { return settings_; }
  // Changes a copy of the settings and swaps it in. With save, the settings
  // records are written to settings/system.db.txt first and the derived values
  // (style, site root, ...) follow the change; when the file cannot be written
  // nothing changes and the answer is false.
  bool ChangeSettings(const std::function<void(Settings&)>& change, bool save);

  // A value of the style sheet's record for the section.
  std::string StyleValue(std::string_view section, std::string_view key, std::string_view def = {}) const;
  // The id of the build record.
  std::string BuildId() const;

 private:
  bool LoadSettings();
  void LoadStyleSheet(const std::string& style);
  bool SaveSettingsRecords(const Settings& settings);
  void RefreshTables();
  RecordTable& MutableTable(Table name);
  std::shared_ptr<const RequestTables> ParseTables() const;

  SettingsSnapshot settings_;
  RecordTable style_sheet_;
  RecordTable virtual_folders_;
  RecordTable system_settings_;
  RecordTable ftp_folders_;
  RecordTable wizard_edits_;
  RecordTable wizard_fields_;
};

}  // namespace qh
