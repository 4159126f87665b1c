// The databases the forms name: a table of the server object with the file it
// is saved to, or one of the settings records.
#pragma once

#include <string>
#include <string_view>

#include "common/records/records.h"
#include "common/support/language.h"

namespace qh {

class Server;

// The table a database name stands for ("user", "folders", "ftp", "fields",
// "wizards", "styles", "language"); nullptr for the settings records and for
// any other name. "language" is the table of the request's language.
const RecordTable* FormTable(Server& server, const Language& language, std::string_view database);

// Saves the edited table to the database's file (atomically) and makes it the
// table. False when it cannot be written; the table is then as it was.
bool StoreFormTable(Server& server, const Language& language, std::string_view database, RecordTable edited);

}  // namespace qh
