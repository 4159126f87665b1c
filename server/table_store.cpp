#include "server/table_store.h"

#include <stdexcept>

#include "common/files/app_path.h"
#include "common/records/record_file.h"
#include "server/folders/confined_path.h"
#include "server/problem_log.h"
#include "server/settings/settings_check.h"

namespace qh {

namespace {

std::string AppFile(std::string_view relative) { return ProgramFolder() + std::string(relative); }

}  // namespace

bool TableStore::Load() {
  LoadRecordList(AppFile("settings/ftpfolders.db.txt"), ftp_folders_);
  LoadRecordList(AppFile("settings/virtual.db.txt"), virtual_folders_);
  LoadRecordList(AppFile("var/wizard.edits.txt"), wizard_edits_);
  LoadRecordList(AppFile("var/wizard.fields.txt"), wizard_fields_);
  if (LoadSettings()) return true;
  RefreshTables();
  return false;
}

// A file that cannot be used whole is refused: at start the server does not
// start, on a reload it keeps the settings it runs with.
bool TableStore::LoadSettings() {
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
  settings_ = std::move(settings);
  return true;
}

// The style's name comes from the settings: it names one folder of styles/ or nothing.
void TableStore::LoadStyleSheet(const std::string& style) {
  const std::optional<ConfinedPath> folder = ConfinedPath(AppFile("styles")).Join(style);
  if (!folder || folder->segments().size() != 1) return;
  LoadRecordList(folder->Full() + "/style.sheet.txt", style_sheet_);
}

bool TableStore::SaveSettingsRecords(const Settings& settings) {
  RecordTable records = system_settings_;
  PutRecord(records, "const", "dnsaliasconf", settings.dnsaliasconf);
  PutRecord(records, "const", "serverconf", settings.serverconf);
  PutRecord(records, "const", "ftpserverconf", settings.ftpserverconf);
  if (!SaveRecordList(AppFile("settings/system.db.txt"), records)) return false;
  system_settings_ = std::move(records);
  return true;
}

bool TableStore::ChangeSettings(const std::function<void(Settings&)>& change, bool save) {
  auto next = std::make_shared<Settings>(*settings_);
  change(*next);
  // The server record's fields read as it now stands, saved or not; the
  // style, language and site root follow a saved change only.
  next->server = ServerValuesOf(next->serverconf);
  if (save) {
    if (!SaveSettingsRecords(*next)) return false;
    DeriveFromRecords(*next);
    LoadStyleSheet(next->style);
  }
  settings_ = std::move(next);
  return true;
}

std::string TableStore::StyleValue(std::string_view section, std::string_view key, std::string_view def) const {
  return GetField(FindRecord(style_sheet_, "section", section), key, def);
}

std::string TableStore::BuildId() const { return GetField(FindRecord(system_settings_, "const", "build"), "id"); }

std::shared_ptr<const RequestTables> TableStore::ParseTables() const {
  auto tables = std::make_shared<RequestTables>();
  tables->folders = FolderTable(virtual_folders_);
  tables->upload_roots = UploadRoots(ftp_folders_, virtual_folders_);
  tables->wizard_urls = WizardUrls(wizard_edits_);
  return tables;
}

RecordTable& TableStore::MutableTable(Table name) {
  switch (name) {
    case Table::kVirtualFolders: return virtual_folders_;
    case Table::kFtpFolders: return ftp_folders_;
    case Table::kWizardPages: return wizard_edits_;
    case Table::kWizardFields: return wizard_fields_;
    case Table::kStyleSheet: break;
  }
  return style_sheet_;
}

const RecordTable& TableStore::table(Table name) const { return const_cast<TableStore*>(this)->MutableTable(name); }

// The settings records stay; only the parsed tables are new. The site root
// follows a changed home folder at the next reload, as it always has.
void TableStore::Replace(Table name, RecordTable records) {
  MutableTable(name) = std::move(records);
  if (name != Table::kWizardFields && name != Table::kStyleSheet) RefreshTables();
}

void TableStore::RefreshTables() {
  auto next = std::make_shared<Settings>(*settings_);
  next->tables = ParseTables();
  settings_ = std::move(next);
}

}  // namespace qh
