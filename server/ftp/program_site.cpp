#include "server/ftp/program_site.h"

#include <charconv>

#include "common/access/access_rules.h"
#include "common/files/app_path.h"
#include "common/access/password.h"
#include "common/files/request_log.h"
#include "server/access/access_rule.h"
#include "server/ftp/command_filter.h"
#include "server/ftp/virtual_path.h"
#include "server/server.h"
#include "server/users/user_times.h"

namespace qh::ftp {

namespace {

// A whole-number field of the FTP settings within [low, high]; def otherwise.
long NumberField(std::string_view record, std::string_view key, long def, long low, long high) {
  const std::string text = GetField(record, key);
  long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return def;
  return value;
}

}  // namespace

FtpSettings ProgramSite::Settings() const {
  const SettingsSnapshot settings = server_.settings();
  const std::string& conf = settings->ftpserverconf;
  FtpSettings s;
  s.bind_address = GetField(conf, "bindip", "0.0.0.0");
  s.bind_port = GetField(conf, "bindport", "21");
  s.passive_min = static_cast<unsigned short>(NumberField(conf, "pasvportmin", 0, 1024, 65535));
  s.passive_max = static_cast<unsigned short>(NumberField(conf, "pasvportmax", 0, 1024, 65535));
  if (s.passive_min == 0 || s.passive_max == 0) s.passive_min = s.passive_max = 0;
  s.passive_address = GetField(conf, "pasvaddress");
  s.max_connections = static_cast<size_t>(NumberField(conf, "maxclients", 100, 1, 100000));
  s.max_per_address = static_cast<size_t>(NumberField(conf, "maxperaddress", 10, 1, 100000));
  s.idle_seconds = static_cast<int>(NumberField(conf, "idletimeout", 300, 1, 86400));
  s.login_seconds = static_cast<int>(NumberField(conf, "logintimeout", 30, 1, 86400));
  s.data_seconds = static_cast<int>(NumberField(conf, "datatimeout", 60, 1, 86400));
  return s;
}

std::string ProgramSite::RootDir() const {
  return GetField(server_.settings()->ftpserverconf, "rootdir", ProgramFolder() + "fptroot");
}

void ProgramSite::Authenticate(const FtpClient& client, std::function<void()> done) {
  // Every name is let in, so a name that is not a user with a password (an
  // anonymous visitor, whatever it types) is no failed sign-in: counting it
  // would make the address wait and give fail2ban a line to ban it for.
  const std::string record = client.user.empty() ? std::string() : FindRecord(server_.users(), "user", client.user);
  if (GetField(record, "password").empty()) {
    asio::post(io_, std::move(done));
    return;
  }
  // The shared authenticator checks the hash on its worker and remembers the
  // answer, so the checks of every later command find it at once. Its answer
  // may come straight away; the session always hears of it on a later turn.
  server_.authenticator().Verify(client.user, client.password, client.peer_address,
                                 [&io = io_, done = std::move(done)](bool) { asio::post(io, done); });
}

bool ProgramSite::SignIn(const FtpClient& client, std::string& user_record) {
  // The password was checked by the Authenticator at PASS; its remembered
  // result answers here, without a hash on this thread.
  if (user_record.empty() || !PasswordMatches(user_record, client.password) ||
      GetField(user_record, "enabled", "enabled") != "enabled")
    return false;
  std::string updated = user_record;
  SetField(updated, "lastlogin", DisplayTime(CurrentTime()));
  // Saved only when the time shown changed: a listing of the root checks
  // every folder, and the table need not be written once per folder.
  if (updated != user_record && server_.user_store().Put(client.user, updated) == StoreResult::kSaved)
    user_record = updated;
  return true;
}

bool ProgramSite::CheckFtpAccess(const FtpClient& client, const std::string& path, FtpAccess access) {
  const std::string& checked = path.empty() ? client.current_folder : path;
  if (!CheckAddress(server_.settings()->ftpserverconf, client.peer_address)) return false;
  if (checked == "\\" || checked == "/") return true;
  const long index = FindFtpFolder(server_.ftp_folders(), checked);
  if (index < 0) return false;
  const std::string folder = server_.ftp_folders()[static_cast<size_t>(index)];
  if (!TypeAllows(folder, access)) return false;
  std::string user = client.user.empty() ? std::string() : FindRecord(server_.users(), "user", client.user);
  const bool signed_in = SignIn(client, user);
  return AccessRule::OfObject(folder).Allows(user, client.user, signed_in);
}

bool ProgramSite::ReplaceAllowed(const std::string& path) const {
  const long index = FindFtpFolder(server_.ftp_folders(), path);
  return index >= 0 && TypeAllows(server_.ftp_folders()[static_cast<size_t>(index)], FtpAccess::Full);
}

FtpCommandCheck ProgramSite::FilterCommand(const FtpClient& client, std::string_view verb,
                                           std::string_view parameter) {
  FtpCommandCheck check;
  if (PassesUnchanged(verb)) {
    check.parameter = std::string(parameter);
    return check;
  }
  std::optional<std::string> path = AbsoluteParameter(verb, client.current_folder, parameter);
  if (!path) {
    check.refused = true;
    check.refusal = "501 Path too long.";
    return check;
  }
  check.parameter = *path;
  std::string target = verb == "CDUP" ? ParentFolder(client.current_folder) : *path;
  // STOU given a folder makes a new name in it: what is checked is a file
  // there, so the FTP root, which is no folder's, takes none.
  if (verb == "STOU" && !target.empty() && target.back() == '\\') target += "file";
  bool allowed = true;
  switch (RequiredAccess(verb)) {
    case FtpNeed::Nothing: break;
    case FtpNeed::Full: allowed = CheckFtpAccess(client, target, FtpAccess::Full); break;
    case FtpNeed::Upload: allowed = CheckFtpAccess(client, target, FtpAccess::Upload); break;
    case FtpNeed::Download: allowed = CheckFtpAccess(client, target, FtpAccess::Download); break;
    case FtpNeed::DownloadOrUpload:
      allowed = CheckFtpAccess(client, target, FtpAccess::Download) ||
                CheckFtpAccess(client, target, FtpAccess::Upload);
      break;
  }
  if (!allowed) {
    check.refused = true;
    check.refusal = "501 Access Denied";
  } else if (verb == "STOR" || verb == "APPE" || verb == "STOU") {
    check.new_names_only = !ReplaceAllowed(target);
  }
  return check;
}

std::optional<ConfinedPath> ProgramSite::MapFtpPath(const FtpClient& client,
                                                    const std::string& virtual_path) {
  return ftp::MapFtpPath(server_.ftp_folders(), RootDir(), NormalizeVirtualPath(virtual_path));
}

std::vector<std::string> ProgramSite::RootFolders(const FtpClient& client) {
  std::vector<std::string> names;
  // A copy: a check may save the user table, never the folder table, but the
  // loop should not depend on that.
  const RecordTable folders = server_.ftp_folders();
  for (const std::string& folder : folders) {
    const std::string name = GetField(folder, "virtual");
    if (CheckFtpAccess(client, "\\" + name + "\\", FtpAccess::List)) names.push_back(name);
  }
  return names;
}

void ProgramSite::LogTransfer(const FtpClient& client, std::string_view command,
                              const std::string& virtual_path) {
  try {
    WriteFtpLog(client.peer_address, client.user, command, virtual_path, "200");
  } catch (...) {
    // A log line that cannot be written does not stop the transfer.
  }
}

}  // namespace qh::ftp
