#include "server/forms/databases.h"

#include <optional>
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


// The server tables the forms editor writes itself; the user table has its
// own store and the language table is the request's.
std::optional<Server::Table> ServerTable(std::string_view database) {
  if (SameText(database, "folders")) return Server::Table::kVirtualFolders;
  if (SameText(database, "ftp")) return Server::Table::kFtpFolders;
  if (SameText(database, "fields")) return Server::Table::kWizardFields;
  if (SameText(database, "wizards")) return Server::Table::kWizardPages;
  if (SameText(database, "styles")) return Server::Table::kStyleSheet;
  return std::nullopt;
}

}  // namespace

const RecordTable* FormTable(Server& server, const Language& language, std::string_view database) {
  if (SameText(database, "user")) return &server.users();
  if (const std::optional<Server::Table> table = ServerTable(database)) return &server.table(*table);
  if (SameText(database, "language")) return language.table.get();
  return nullptr;
}

bool StoreFormTable(Server& server, const Language& language, std::string_view database, RecordTable edited) {
  if (SameText(database, "user")) return server.user_store().Replace(std::move(edited)) == StoreResult::kSaved;
  if (!FormTable(server, language, database)) return true;
  if (!SaveRecordList(ResolveCase(TableFile(server, language, database)), edited)) return false;
  if (const std::optional<Server::Table> table = ServerTable(database))
    server.table_store().Replace(*table, std::move(edited));
  else
    *language.table = std::move(edited);
  return true;
}

}  // namespace qh
