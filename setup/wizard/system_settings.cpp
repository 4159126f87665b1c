/*
 * Reads and writes one field of a {const=<section>} record. Reading always loads
 * settings/system.db.txt. Writing either edits that file directly or, when WritesSettingsDirectly
 * says no, hands the field to SiteAdministration under the section name without its "conf" suffix.
 * Each call loads the file afresh; nothing is kept between calls.
 */
#include "setup/wizard/system_settings.h"

#include "common/records/record_file.h"
#include "common/records/records.h"

namespace qh::setup {

namespace {

std::string SettingsFile(const std::string& program_folder) {
  // program_folder is prefixed as it is, so it must already end with a separator.
  return program_folder + "settings/system.db.txt";
}

}  // namespace

std::string GetSystemSetting(const std::string& program_folder, const std::string& section,
                             const std::string& key, const std::string& def) {
  RecordTable table;
  LoadRecordList(SettingsFile(program_folder), table);
  // An empty record stands for no match, so a missing file or section returns def.
  const std::string record = FindRecord(table, "const", section);
  if (record.empty()) return def;
  return GetField(record, key, def);
}

SiteChangeResult UpdateSystemSetting(const std::string& program_folder, const std::string& section,
                                     const std::string& key, const std::string& value) {
  // Section "mailconf" goes to the settings named "mail"; a section of four characters or fewer,
  // or one not ending in "conf", is refused.
  if (!WritesSettingsDirectly(program_folder)) {
    // The server's settings records are named by their const without "conf".
    if (section.size() < 5 || section.substr(section.size() - 4) != "conf")
      return {SiteChange::kNotSaved, "The section " + section + " has no administration form."};
    // The value travels as a one-field record text built by SetField.
    std::string field;
    SetField(field, key, value);
    return SiteAdministration(program_folder).SetSettings(section.substr(0, section.size() - 4), field);
  }
  RecordTable table;
  LoadRecordList(SettingsFile(program_folder), table);
  std::string record = FindRecord(table, "const", section);
  // A new record starts with its const field so that FindRecord finds it on the next call.
  if (record.empty()) SetField(record, "const", section);
  SetField(record, key, value);
  PutRecord(table, "const", section, record);
  if (SaveRecordList(SettingsFile(program_folder), table)) return {};
  return {SiteChange::kNotSaved, SettingsFile(program_folder) + " could not be written."};
}

}  // namespace qh::setup
