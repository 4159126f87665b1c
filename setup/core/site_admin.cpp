/*
 * Changes site records by posting the server's own administration form over loopback. The post
 * uses HTTP Basic authorisation with the desktop key read from the program folder. Afterwards the
 * record file is read again to confirm that the server saved the fields. PutRecord and SetSettings
 * build the body with FormPostBody. Post sends it through PostOnce and retries once on 401. Every
 * outcome becomes a SiteChangeResult with a message for the user.
 */
#include "setup/core/site_admin.h"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <utility>
#include <vector>

#include "common/records/record_file.h"
#include "common/records/records.h"
#include "common/support/data_access.h"
#include "platform/registry.h"
#include "server/access/desktop_key.h"
#include "server/http/url.h"
#include "setup/core/local_http.h"

namespace qh::setup {

namespace {

using Field = std::pair<std::string, std::string>;

constexpr char kServerDown[] =
    "The Quillhaven server is not running, so the site cannot be changed now: the server "
    "itself saves every change.\n\nStart it with \"Start Quillhaven\" in the tray manager's "
    "menu (or \"sudo systemctl start quillhaven\"), then try again.";

// The fields of a record line, in order.
std::vector<Field> RecordFields(const std::string& record) {
  // Example: "{name=ann}{x}{pw=a=b}" gives (name, ann) and (pw, a=b). A field with no '=' is
  // skipped, and an unclosed '{' ends the parse.
  std::vector<Field> fields;
  size_t at = 0;
  while ((at = record.find('{', at)) != std::string::npos) {
    const size_t end = record.find('}', at);
    if (end == std::string::npos) break;
    const std::string field = record.substr(at + 1, end - at - 1);
    const size_t equals = field.find('=');
    if (equals != std::string::npos) fields.emplace_back(field.substr(0, equals), field.substr(equals + 1));
    at = end + 1;
  }
  return fields;
}

std::string TableFile(const std::string& folder, const std::string& database) {
  if (database == "user") return folder + "settings/user.db.txt";
  if (database == "folders") return folder + "settings/virtual.db.txt";
  // Any other database name gives an empty path.
  return {};
}

// Settings records are keyed by const=<database>conf, e.g. "server" gives "serverconf".
std::string SettingsConst(const std::string& database) { return database + "conf"; }

// Whether the saved record holds every field as it was sent (a password only
// as its hash, so that one is not compared).
bool HoldsFields(const std::string& saved, const std::string& fields) {
  // An empty saved record means the key was not found after the post, so the change counts as not
  // saved.
  if (saved.empty()) return false;
  for (const auto& [name, value] : RecordFields(fields))
    if (!SameText(name, "password") && GetField(saved, name) != value) return false;
  return true;
}

std::string Base64(const std::string& bytes) {
  // The encoded length counts the terminating NUL, which the resize below cuts off.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.find('\0'));
  return out;
}

SiteChangeResult NotSaved(const std::string& what) {
  return {SiteChange::kNotSaved,
          "The Quillhaven server did not save " + what +
              ". Its log (logs/server.log in the program folder) may say why."};
}

}  // namespace

std::string HiveServerPort() {
  return platform::RegistryRead(platform::Hive::LocalMachine, "\\software\\quillhaven\\", "port")
      .value_or("");
}

std::string RunningServerPort() {
  const std::string port = HiveServerPort();
  // /myip changes nothing and writes no log line.
  if (port.empty() || !ExchangeWithLocalServer(port, "GET /myip HTTP/1.0\r\nHost: localhost\r\n\r\n", 2000))
    return {};
  return port;
}

bool WritesSettingsDirectly(const std::string& program_folder) {
  struct stat st {};
  // A settings folder that cannot be stat'ed counts as owned, so this process writes the files
  // itself.
  if (::stat((program_folder + "settings").c_str(), &st) != 0) return true;
  return st.st_uid == ::geteuid();
}

std::string FormPostBody(const std::string& database, const std::string& record_id,
                         const std::string& fields) {
  // The page shown after the save: the administration menu, which changes nothing.
  std::string body = "database=" + UrlEncode(database) + "&record=" + UrlEncode(record_id) +
                     "&direct=" + UrlEncode("/cmd/index.html");
  for (const auto& [name, value] : RecordFields(fields))
    body += "&" + UrlEncode(database + "." + name) + "=" + UrlEncode(value);
  return body;
}

SiteAdministration::SiteAdministration(std::string program_folder, std::string port, int timeout_ms)
    : folder_(std::move(program_folder)), port_(std::move(port)), timeout_ms_(timeout_ms) {}

SiteChangeResult SiteAdministration::PutRecord(const std::string& database,
                                               const std::string& key_field,
                                               const std::string& record) const {
  const std::string file = TableFile(folder_, database);
  const std::string key = GetField(record, key_field);
  RecordTable table;
  LoadRecordList(file, table);
  long index = FindRecordIndex(table, key_field, key);
  // An unknown key gets the next index past the end, so a table of 3 records posts to "user3" and
  // appends.
  if (index < 0) index = static_cast<long>(table.size());
  SiteChangeResult result = Post(FormPostBody(database, database + std::to_string(index), record));
  if (!result.ok()) return result;
  // The table is read again because the server, not this process, wrote the file; the old copy
  // would not show the change.
  table.clear();
  LoadRecordList(file, table);
  if (!HoldsFields(FindRecord(table, key_field, key), record)) return NotSaved("\"" + key + "\"");
  return result;
}

SiteChangeResult SiteAdministration::SetSettings(const std::string& database,
                                                 const std::string& fields) const {
  SiteChangeResult result = Post(FormPostBody(database, database, fields));
  if (!result.ok()) return result;
  RecordTable table;
  // Settings records live in system.db.txt, not in the database's own table file.
  LoadRecordList(folder_ + "settings/system.db.txt", table);
  if (!HoldsFields(FindRecord(table, "const", SettingsConst(database)), fields))
    return NotSaved("the settings");
  return result;
}

SiteChangeResult SiteAdministration::Post(const std::string& body) const {
  int status = 0;
  SiteChangeResult result = PostOnce(body, status);
  // A server that started again since the key was read has a new one.
  if (status == 401) result = PostOnce(body, status);
  return result;
}

SiteChangeResult SiteAdministration::PostOnce(const std::string& body, int& status) const {
  std::ifstream file(folder_ + kDesktopKeyFile);
  // A key that exists but cannot be read means this user lacks the group's access.
  // DataAccessRefusal's explanation is preferred over the generic message.
  if (!file && errno == EACCES)
    return {SiteChange::kNotAllowed, DataAccessRefusal(folder_).value_or(
                                         "You may not change this computer's Quillhaven site: " +
                                         folder_ + kDesktopKeyFile + " cannot be read by you.")};
  std::string key;
  // The server writes the key at each start, so a missing or empty key is taken to mean it is not
  // running.
  if (!file || !std::getline(file, key) || key.empty()) return {SiteChange::kServerDown, kServerDown};
  std::string port = port_.empty() ? HiveServerPort() : port_;
  // Without a port from the constructor or the hive, port 80 is tried.
  if (port.empty()) port = "80";
  // Basic authorisation with an empty user name and the key as the password.
  const std::string request = "POST /cmd/defaultform HTTP/1.0\r\nHost: localhost\r\n"
                              "Authorization: Basic " + Base64(":" + key) + "\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\n"
                              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  const std::optional<int> answer = ExchangeWithLocalServer(port, request, timeout_ms_);
  // With no answer, status is 0, so Post does not retry.
  status = answer.value_or(0);
  if (!answer) return {SiteChange::kServerDown, kServerDown};
  if (status == 200) return {};
  if (status == 401 || status == 403)
    return {SiteChange::kNotAllowed,
            "The Quillhaven server did not let this program change the site (HTTP " +
                std::to_string(status) + "). If the server was restarted just now, try again."};
  // Any other status, e.g. 500, reports the change as not saved and names the status.
  return NotSaved("the change (HTTP " + std::to_string(status) + ")");
}

}  // namespace qh::setup
