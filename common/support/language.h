// Language tables: every visible caption is looked up by key in a record file
// lang/<language> of {name=<key>}{text=<text>} records. Keys match without regard
// to ASCII letter case; the first record of a key wins; a missing key gives "".
#pragma once

#include <string>
#include <string_view>

#include "common/records/records.h"

namespace qh {

// The language table LangText reads; the server points it at its own table
// (nullptr: an empty table). The table must outlive its use here.
void SetLanguageTable(const RecordTable* table);
const RecordTable& LanguageTable();

// Text of the first {name=key} record, breaks decoded; "" when none.
std::string LangText(std::string_view key);
std::string LangText(const RecordTable& table, std::string_view key);
// Caption of a form field record {field=<table>.<field>}: field.<table>.<field>.long
std::string FieldCaption(std::string_view field_record);
// Help text of a form field record: field.<table>.<field>.desc
std::string FieldDescription(std::string_view field_record);
// Title of a form page record {page=<page>}: page.<page>.title
std::string PageTitle(std::string_view page_record);

// Loads lang/<name> (lang/english when name is empty) under ProgramFolder() into
// table; false leaves it as it was. Only a plain file name is accepted: the name
// may come from a user's own settings.
bool LoadLanguage(const std::string& name, RecordTable& table);

}  // namespace qh
