// The databases the forms name: a table of the server object with the file it
// is saved to, or one of the settings records.
#pragma once

#include <string_view>

#include "common/records/records.h"
#include "common/support/language.h"

namespace qh {

class TServer;

// The table a database name stands for ("user", "folders", "ftp", "fields",
// "wizards", "styles", "language"); nullptr for the settings records and for
// any other name. "language" is the table of the request's language.
RecordTable* FormTable(TServer& server, const Language& language, std::string_view database);

// Writes a database's table to its file, replacing the file atomically.
// False when it cannot be written; the table is kept as it is.
bool SaveFormTable(TServer& server, const Language& language, std::string_view database);

}  // namespace qh
