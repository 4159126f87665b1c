#include "common/support/language.h"

#include "common/files/app_path.h"
#include "common/records/record_file.h"

namespace qh {

namespace {

const RecordTable*& CurrentTable() {
  static const RecordTable* table = nullptr;
  return table;
}

// A language name names a file of lang/ and nothing else: users choose their
// language in their own preferences, and the forms editor saves the language
// table back under that name.
bool IsPlainFileName(std::string_view name) {
  return name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) ==
                                             std::string_view::npos;
}

std::string CaptionOf(std::string_view record, std::string_view field, std::string_view family,
                      std::string_view suffix) {
  std::string key(family);
  key += GetField(record, field);
  key += suffix;
  return LangText(key);
}

}  // namespace

void SetLanguageTable(const RecordTable* table) { CurrentTable() = table; }

const RecordTable& LanguageTable() {
  static const RecordTable empty;
  return CurrentTable() ? *CurrentTable() : empty;
}

std::string LangText(std::string_view key) { return LangText(LanguageTable(), key); }

std::string LangText(const RecordTable& table, std::string_view key) {
  return GetField(FindRecord(table, "name", key), "text");
}

std::string FieldCaption(std::string_view field_record) {
  return CaptionOf(field_record, "field", "field.", ".long");
}

std::string FieldDescription(std::string_view field_record) {
  return CaptionOf(field_record, "field", "field.", ".desc");
}

std::string PageTitle(std::string_view page_record) {
  return CaptionOf(page_record, "page", "page.", ".title");
}

bool LoadLanguage(const std::string& name, RecordTable& table) {
  if (!IsPlainFileName(name)) return false;
  return LoadRecordList(ProgramFolder() + "lang/" + (name.empty() ? "english" : name), table);
}

}  // namespace qh
