// Language tables: every visible caption is looked up by key in a record file
// lang/<language> of {name=<key>}{text=<text>} records. Keys match without regard
// to ASCII letter case; the first record of a key wins; a missing key gives "".
//
// There is no current language: each request carries the table it shows
// (the site's or the signed-in user's own), and every caption is looked up
// in a table given by the caller.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "common/records/records.h"

namespace qh {

// Text of the first {name=key} record, breaks decoded; "" when none.
std::string LangText(const RecordTable& table, std::string_view key);
// Caption of a form field record {field=<table>.<field>}: field.<table>.<field>.long
std::string FieldCaption(const RecordTable& table, std::string_view field_record);
// Help text of a form field record: field.<table>.<field>.desc
std::string FieldDescription(const RecordTable& table, std::string_view field_record);
// Title of a form page record {page=<page>}: page.<page>.title
std::string PageTitle(const RecordTable& table, std::string_view page_record);

// Loads lang/<name> (lang/english when name is empty) under ProgramFolder() into
// table; false leaves it as it was. Only a plain file name is accepted: the name
// may come from a user's own settings.
bool LoadLanguage(const std::string& name, RecordTable& table);

// The file name under lang/ of a language name ("" is english).
std::string LanguageFileName(const std::string& name);

// One language as a request uses it: the name of its file under lang/ and the
// table loaded from it. A default Language has an empty table.
struct Language {
  std::string name;
  std::shared_ptr<RecordTable> table;

  const RecordTable& Table() const;
  std::string Text(std::string_view key) const { return LangText(Table(), key); }
};

// The language tables of the site, each read from lang/ the first time a
// request asks for it and kept until Forget (a reload). The forms editor
// edits a table in place through the shared pointer, so every later request
// sees the edit. Used on the request thread only.
class LanguageTables {
 public:
  // The configured language of the site (from the settings; "" is english).
  void SetSiteLanguage(std::string name) { site_name_ = std::move(name); }
  const std::string& site_language() const { return site_name_; }
  // The site's language.
  Language Site();
  // The named language, or the site's when lang/ has no readable file of that
  // name (a user's own choice may name a language that was removed).
  Language Get(const std::string& name);
  // Drops every table; the next request reads them again.
  void Forget() { tables_.clear(); }

 private:
  std::shared_ptr<RecordTable> Load(const std::string& name);

  std::string site_name_;
  std::map<std::string, std::shared_ptr<RecordTable>> tables_;  // null: no readable file
};

}  // namespace qh
