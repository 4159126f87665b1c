// Fields of the generated forms: which fields a page shows, how each one is
// edited (its field record) and the table row that edits it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/records/records.h"

namespace qh {

class Server;

// The names of a field list, each written with a "/" after it ("user/fullname/").
// A last name without its "/" is not part of the list; empty names are skipped.
std::vector<std::string> FieldListNames(std::string_view fields);

// The field names of a record, in the order they are written.
std::vector<std::string> RecordFieldNames(std::string_view record);

// The field record of database.name in the wizard field list, or, without one,
// a one-line text field 30 characters wide captioned with the name.
std::string FieldRecordFor(const Server& server, std::string_view database, std::string_view name);

// The name of a form field: database.name-row.
std::string FormFieldName(std::string_view database, std::string_view name, long row);

// True for a field whose stored value is a password hash: it is never shown.
bool IsSecretField(std::string_view database, std::string_view name);

// One field of a record form as the field row shows it.
struct FieldView {
  std::string field_record;  // how the field is edited
  std::string value;         // the stored value
  std::string form_name;     // the name the form posts it under
  std::string suffix;        // message after the field (from the query)
  bool secret = false;       // a password: shown empty, typed unseen
};

// The table row that shows or edits a field, by the field record's `input`.
std::string FieldRow(const Server& server, const RecordTable& captions, const FieldView& field);

// The row of a read-only form: caption and value.
std::string ReadOnlyRow(const Server& server, const RecordTable& captions, std::string_view field_record,
                        std::string_view value);

// A stored value as a table shows it: for a drop-down field the caption of
// its option (a field missing from the record shows the form's default).
std::string ShownFieldValue(std::string_view field_record, std::string_view record, std::string_view name);

// An option list with "vdir:web" replaced by "/default" and the names of the
// virtual folders of type "folder", each in double quotes.
std::string ExpandOptionList(const Server& server, std::string_view options);

}  // namespace qh
