/*
 * Looks up captions in language tables, and loads and caches those tables. The caption helpers
 * build a key from one field of a record with a prefix and a suffix, then read the text of the
 * record of that name. LanguageTables::Load reads each file once and keeps failures as null. Site
 * turns a missing site file into an empty table, and Get falls back to the site's language.
 */
#include "common/support/language.h"

#include "common/files/app_path.h"
#include "common/records/record_file.h"

namespace qh {

namespace {

// A language name names a file of lang/ and nothing else: users choose their
// language in their own preferences, and the forms editor saves the language
// table back under that name.
bool IsPlainFileName(std::string_view name) {
  // The explicit length 3 puts the NUL in the searched set; the literal alone would end before it.
  return name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) ==
                                             std::string_view::npos;
}

std::string CaptionOf(const RecordTable& table, std::string_view record, std::string_view field,
                      std::string_view family, std::string_view suffix) {
  // A record {field=users.name} with ".long" gives the key field.users.name.long.
  std::string key(family);
  key += GetField(record, field);
  key += suffix;
  return LangText(table, key);
}

}  // namespace

std::string LangText(const RecordTable& table, std::string_view key) {
  return GetField(FindRecord(table, "name", key), "text");
}

std::string FieldCaption(const RecordTable& table, std::string_view field_record) {
  return CaptionOf(table, field_record, "field", "field.", ".long");
}

std::string FieldDescription(const RecordTable& table, std::string_view field_record) {
  return CaptionOf(table, field_record, "field", "field.", ".desc");
}

std::string PageTitle(const RecordTable& table, std::string_view page_record) {
  return CaptionOf(table, page_record, "page", "page.", ".title");
}

bool LoadLanguage(const std::string& name, RecordTable& table) {
  if (!IsPlainFileName(name)) return false;
  return LoadRecordList(ProgramFolder() + "lang/" + (name.empty() ? "english" : name), table);
}

const RecordTable& Language::Table() const {
  static const RecordTable empty;
  return table ? *table : empty;
}

std::string LanguageFileName(const std::string& name) { return name.empty() ? "english" : name; }

std::shared_ptr<RecordTable> LanguageTables::Load(const std::string& name) {
  auto found = tables_.find(name);
  if (found != tables_.end()) return found->second;
  auto table = std::make_shared<RecordTable>();
  // A failed load is cached as a null pointer, so a missing file is not read again until Forget.
  if (!LoadLanguage(name, *table)) table.reset();
  tables_.emplace(name, table);
  return table;
}

Language LanguageTables::Site() {
  const std::string name = LanguageFileName(site_name_);
  std::shared_ptr<RecordTable> table = Load(name);
  // A site whose language file is missing shows empty captions.
  if (!table) table = tables_[name] = std::make_shared<RecordTable>();
  return {name, table};
}

Language LanguageTables::Get(const std::string& name) {
  const std::string file = LanguageFileName(name);
  // A request for the site's language, by any name that maps to the same file, goes through Site,
  // so it gets the shared table even when the file is missing.
  if (file == LanguageFileName(site_name_)) return Site();
  std::shared_ptr<RecordTable> table = Load(file);
  if (!table) return Site();
  return {file, table};
}

}  // namespace qh
