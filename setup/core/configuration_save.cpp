/*
 * Carries out the final save of the basic configuration. Run first registers the host name with
 * the name service, if one is given. It then takes one of two paths. Where settings files may be
 * written directly, it writes the user and system tables, saves the local log-in, and installs or
 * restarts the server. Otherwise the running server's administration stores the same records.
 * step_ is updated before each stage so that a failure can be located in the error report.
 */
#include "setup/core/configuration_save.h"

#include <cstdio>
#include <stdexcept>

#include "common/access/password.h"
#include "common/records/record_file.h"
#include "platform/registry.h"
#include "setup/core/site_admin.h"

namespace qh::setup {

std::string FirstRunStamp(const std::tm& t) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[32];
  // The month index is wrapped into 0 to 11, so even an out-of-range tm_mon picks a name; for
  // example 13 gives "Feb".
  std::snprintf(text, sizeof text, "%02d %s %04d %02d:%02d:%02d", t.tm_mday,
                kMonths[(t.tm_mon % 12 + 12) % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::string FirstUserRecord(const FirstUser& user) {
  std::string record;
  // The name is cleaned and used both as the log-in and as the full name.
  SetField(record, "user", CleanOutsideText(user.name));
  SetField(record, "groups", "admin");
  SetField(record, "enabled", "enabled");
  SetField(record, "fullname", CleanOutsideText(user.name));
  SetField(record, "password", HashPassword(user.password));
  SetField(record, "icon", "captain.gif");
  SetField(record, "email", CleanOutsideText(user.email));
  return record;
}

std::string ServerRecord(const ConfigurationInput& input) {
  std::string record;
  SetField(record, "const", "serverconf");
  SetField(record, "bindip", "0.0.0.0");
  SetField(record, "bindport", input.local_port);
  // A path relative to the program folder; the backslash is part of the stored text.
  SetField(record, "rootdir", "[app]\\www");
  SetField(record, "defaultdoc", "index.html");
  SetField(record, "ipdefault", "allow");
  SetField(record, "iplist", "");
  SetField(record, "language", CleanOutsideText(input.language));
  SetField(record, "name", CleanOutsideText(input.host_name));
  SetField(record, "UID", input.uid);
  SetField(record, "style", "default");
  return record;
}

std::string ServerFields(const ConfigurationInput& input) {
  std::string fields = ServerRecord(input);
  // Cuts everything up to the first '}', the const field. If there is no '}', npos + 1 wraps to 0
  // and the whole record is kept.
  return fields.substr(fields.find('}') + 1);
}

void InsertFirstRunRecords(RecordTable& system, const ConfigurationInput& input,
                           const std::tm& local_time) {
  const std::string lines[] = {
      "____UPDATE BY FIRST RUN____ " + FirstRunStamp(local_time),
      "{const=dnsaliasconf}",
      ServerRecord(input),
      "{const=ftpserverconf}{bindip=0.0.0.0}{bindport=21}{rootdir=[app]\\ftproot}{ipdefault=allow}"
      "{iplist=}{defaultdoc=}",
      "{const=build}" + input.build_record,
      input.zone.record,
  };
  // Each line goes to the front, so the array ends up reversed at the top of the table, the zone
  // record first.
  for (const std::string& line : lines) system.insert(system.begin(), line);
}

// The server registration is held by reference and must outlive this object.
ConfigurationSave::ConfigurationSave(std::string program_folder, ServerRegistration& server,
                                     Fetcher fetch, Progress progress, Notice notice)
    : folder_(std::move(program_folder)),
      server_(server),
      fetch_(std::move(fetch)),
      progress_(std::move(progress)),
      notice_(std::move(notice)) {}

void ConfigurationSave::RegisterName(const ConfigurationInput& input) {
  step_ = "insname";
  // Without a host name nothing is fetched and no message is shown.
  if (input.host_name.empty()) return;
  progress_("en_CreateDNSAccount");
  step_ = "psetproxy";
  // An empty zone redirect produces a failed result without any request.
  FetchResult reply = input.zone.redirect.empty()
                          ? FetchResult{false, 0, "", "the zone names no name service"}
                          : fetch_(AddNameAddress(input.zone, input.host_name, input.version,
                                                  input.uid, input.user.email,
                                                  input.external_port));
  step_ = "pget";
  // A failed registration only shows a notice; the save continues.
  if (!reply.ok)
    notice_("Error Registering with Name Server " + reply.error +
            "\r\nPlease Check you Internet Connection and Retry");
}

void ConfigurationSave::SaveFirstUser(const ConfigurationInput& input) {
  progress_("en_SaveSettings");
  step_ = "loaddb1";
  RecordTable users;
  // The load result is not checked, so a missing file starts an empty table.
  LoadRecordList(folder_ + "settings/user.db.txt", users);
  step_ = "insertuser";
  // The new administrator becomes the first record of the user table.
  users.insert(users.begin(), FirstUserRecord(input.user));
  if (!SaveRecordList(folder_ + "settings/user.db.txt", users))
    throw std::runtime_error("cannot write " + folder_ + "settings/user.db.txt");
  step_ = "puser";
  // The tray manager signs in with these; the hive file is the owner's alone (0600).
  using platform::Hive;
  if (!platform::RegistryWrite(Hive::CurrentUser, kUserKey, "localuser", input.user.name) ||
      !platform::RegistryWrite(Hive::CurrentUser, kUserKey, "localpassword", input.user.password))
    throw std::runtime_error("cannot write " + platform::HiveFile(Hive::CurrentUser));
}

void ConfigurationSave::SaveSystemSettings(const ConfigurationInput& input) {
  step_ = "loaddb2";
  RecordTable system;
  LoadRecordList(folder_ + "settings/system.db.txt", system);
  step_ = "insertsystem";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // The stamp uses local time; localtime_r keeps the conversion out of the shared static buffer.
  localtime_r(&now, &local);
  InsertFirstRunRecords(system, input, local);
  step_ = "psystem";
  // The same table is written to both files; the first write that fails stops the save and skips
  // the second.
  for (const char* name : {"settings/system.db.txt", "settings/init.system.db.txt"})
    if (!SaveRecordList(folder_ + name, system))
      throw std::runtime_error("cannot write " + folder_ + name);
}

void ConfigurationSave::StartServer() {
  progress_("en_StartService");
  step_ = "serviceopen";
  // A server that is not installed is installed and given one second; an installed one is stopped
  // and given five seconds before it is started again.
  if (server_.State() == ServerState::NotInstalled) {
    step_ = "serviceinstall";
    server_.Install();
    step_ = "pserviceinstall";
    server_.Wait(1000);
  } else {
    step_ = "stop service";
    try {
      // Failures to stop are ignored so that the start is still tried.
      server_.Stop();
    } catch (const std::exception&) {
    }
    step_ = "pstop service";
    step_ = "sleep5";
    server_.Wait(5000);
    step_ = "psleep5";
  }
  try {
    step_ = "start service";
    server_.Start();
    step_ = "pstart service";
    step_ = "sleep1";
    server_.Wait(1000);
    step_ = "psleep1";
  } catch (const std::exception&) {
  }
  step_ = "service free";
}

// The packaged server's own settings: the running server saves the first user
// and its settings; only a new port needs it started again.
void ConfigurationSave::SaveThroughServer(const ConfigurationInput& input) {
  progress_("en_SaveSettings");
  step_ = "insertuser";
  const SiteAdministration site(folder_);
  std::string user = FirstUserRecord(input.user);
  // The plain password replaces the hash written by FirstUserRecord.
  SetField(user, "password", input.user.password);  // the server stores its hash
  if (const SiteChangeResult result = site.PutRecord("user", "user", user); !result)
    throw SiteChangeRefused(result.text);
  step_ = "puser";
  using platform::Hive;
  if (!platform::RegistryWrite(Hive::CurrentUser, kUserKey, "localuser", input.user.name) ||
      !platform::RegistryWrite(Hive::CurrentUser, kUserKey, "localpassword", input.user.password))
    throw std::runtime_error("cannot write " + platform::HiveFile(Hive::CurrentUser));
  step_ = "psystem";
  // Read before the new settings are sent, so the comparison is with the port the server had
  // before.
  const std::string running_port = HiveServerPort();
  if (const SiteChangeResult result = site.SetSettings("server", ServerFields(input)); !result)
    throw SiteChangeRefused(result.text);
  // An unknown running port or an unchanged one means no restart.
  if (!running_port.empty() && running_port != input.local_port) RestartForNewPort(input.local_port);
}

// The listener moves only when the server starts: that is the service's root action.
void ConfigurationSave::RestartForNewPort(const std::string& port) {
  progress_("en_StartService");
  step_ = "stop service";
  try {
    server_.Stop();
    server_.Wait(1000);
    server_.Start();
  } catch (const std::exception&) {
    // Any failure among stop, wait and start ends in this notice instead of an exception.
    notice_("The settings are saved. The new port " + port +
            " takes effect when the Quillhaven server starts again: choose \"Start Quillhaven\" "
            "in the tray manager, or run \"sudo systemctl restart quillhaven\".");
  }
}

void ConfigurationSave::Run(const ConfigurationInput& input) {
  step_ = "start";
  progress_("en_startsaving");
  step_ = "prand";
  // These steps have no work here; the names only mark progress for the error report.
  step_ = "puid";
  RegisterName(input);
  // The answer chooses the path: the server's administration, or the files and service directly.
  if (!WritesSettingsDirectly(folder_)) {
    SaveThroughServer(input);
    step_ = "next page";
    return;
  }
  SaveFirstUser(input);
  SaveSystemSettings(input);
  StartServer();
  step_ = "next page";
}

}  // namespace qh::setup
