#include "setup/wizard/system_settings.h"

#include "common/records/record_file.h"
#include "common/records/records.h"

namespace qh::setup {

namespace {

std::string SettingsFile(const std::string& program_folder) {
  return program_folder + "settings/system.db.txt";
}

}  // namespace

std::string GetSystemSetting(const std::string& program_folder, const std::string& section,
                             const std::string& key, const std::string& def) {
  RecordTable table;
  LoadRecordList(SettingsFile(program_folder), table);
  const std::string record = FindRecord(table, "const", section);
  if (record.empty()) return def;
  return GetField(record, key, def);
}

bool UpdateSystemSetting(const std::string& program_folder, const std::string& section,
                         const std::string& key, const std::string& value) {
  RecordTable table;
  LoadRecordList(SettingsFile(program_folder), table);
  std::string record = FindRecord(table, "const", section);
  if (record.empty()) SetField(record, "const", section);
  SetField(record, key, value);
  PutRecord(table, "const", section, record);
  return SaveRecordList(SettingsFile(program_folder), table);
}

}  // namespace qh::setup
