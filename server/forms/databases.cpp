#include "server/forms/databases.h"

#include <stdexcept>
#include <string>

#include "common/files/app_path.h"
#include "common/records/record_file.h"
#include "server/server.h"

namespace qh {

namespace {

// A name that stays one file inside its folder: the language and style names
// come from settings and user records, which must not steer a write elsewhere.
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string NamedFile(std::string_view folder, std::string_view name, std::string_view file) {
  if (!IsPlainName(name)) throw std::runtime_error("no file for the name '" + std::string(name) + "'");
  return ProgramFolder() + std::string(folder) + std::string(name) + std::string(file);
}

// The file of a database's table, relative names resolved in the program folder.
std::string TableFile(const Server& server, const Language& language, std::string_view database) {
  if (SameText(database, "user")) return ProgramFolder() + "settings/user.db.txt";
  if (SameText(database, "folders")) return ProgramFolder() + "settings/virtual.db.txt";
  if (SameText(database, "ftp")) return ProgramFolder() + "settings/ftpfolders.db.txt";
  if (SameText(database, "fields")) return ProgramFolder() + "var/wizard.fields.txt";
  if (SameText(database, "wizards")) return ProgramFolder() + "var/wizard.edits.txt";
  if (SameText(database, "styles")) return NamedFile("styles/", server.style(), "/style.sheet.txt");
  // The table is the request's language (a user's own one included), so that
  // is the file it goes back to.
  return NamedFile("lang/", LanguageFileName(language.name), "");
}


// The tables the forms editor writes itself; the user table has its own store.
RecordTable* WritableTable(Server& server, const Language& language, std::string_view database) {
  if (SameText(database, "folders")) return &server.virtual_folders;
  if (SameText(database, "ftp")) return &server.ftp_folders;
  if (SameText(database, "fields")) return &server.wizard_fields;
  if (SameText(database, "wizards")) return &server.wizard_edits;
  if (SameText(database, "styles")) return &server.style_sheet;
  if (SameText(database, "language")) return language.table.get();
  return nullptr;
}

}  // namespace

const RecordTable* FormTable(Server& server, const Language& language, std::string_view database) {
  if (SameText(database, "user")) return &server.users;
  return WritableTable(server, language, database);
}

bool StoreFormTable(Server& server, const Language& language, std::string_view database, RecordTable edited) {
  if (SameText(database, "user")) return server.user_store().Replace(std::move(edited)) == StoreResult::kSaved;
  RecordTable* table = WritableTable(server, language, database);
  if (table == nullptr) return true;
  if (!SaveRecordList(ResolveCase(TableFile(server, language, database)), edited)) return false;
  *table = std::move(edited);
  return true;
}

}  // namespace qh
