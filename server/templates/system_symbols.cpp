/*
 * Writes the SYS. symbols of a template by matching the upper-cased name against a fixed table of
 * writers; unknown names write nothing. The writers read the request's settings snapshot, the
 * server's current settings, tables and plug-ins, the user table and files of the program folder.
 * Text that visitors or users can set is escaped before it enters the page. The counter writer
 * also changes the settings each time it runs.
 */
#include "server/templates/system_symbols.h"

#include <charconv>
#include <climits>
#include <ctime>

#include "common/files/app_path.h"
#include "common/html/html_escape.h"
#include "common/support/language.h"
#include "common/records/record_file.h"
#include "common/records/records.h"
#include "server/http/url.h"
#include "server/messages/message_summary.h"
#include "server/server.h"
#include "server/users/user_times.h"
#include "server/users/users_online.h"

namespace qh {

namespace {

// Window in seconds, passed with the clastlogin field, for counting and listing online users: five
// minutes.
constexpr int kUserOnlineSeconds = 5 * 60;
// The shorter window, passed with the roomlast field, for room users: one minute.
constexpr int kRoomUserSeconds = 60;

using SystemWriter = void (*)(SymbolContext&, std::string&);

void AppendLocalTime(const char* format, std::string& out) {
  std::time_t now = CurrentTime();
  struct tm tm {};
  localtime_r(&now, &tm);
  char text[128];
  // strftime returns the number of bytes it wrote, or 0 when the result does not fit in 128 bytes,
  // so an overlong date appends nothing rather than a cut-off one.
  out.append(text, std::strftime(text, sizeof text, format, &tm));
}

void WriteDate(SymbolContext&, std::string& out) { AppendLocalTime(kLongDateFormat, out); }
void WriteTime(SymbolContext&, std::string& out) { AppendLocalTime(kLongTimeFormat, out); }

// The server name, a dot, and the region field of the DNS zone record.
void WriteServerName(SymbolContext& c, std::string& out) {
  out += c.request.settings->server.name;
  out += '.';
  out += GetField(c.request.settings->dnszone, "region");
}

// The port the HTTP listener uses: the bound one, or the configured one before it listens.
std::string HttpPort(Server& server) {
  // Once listening, the port actually bound wins over the configured bindport; before that,
  // bindport or 80 when it is unset.
  if (server.http().Listening()) return std::to_string(server.http().BoundPort());
  return server.settings()->Server("bindport", "80");
}

// Unlike SERVERNAME, the region comes from settings->region. Port 80 is left off: name files,
// region example, port 8080 gives files.example:8080.
void WriteFindServer(SymbolContext& c, std::string& out) {
  const std::string& name = c.request.settings->server.name;
  if (name.empty())
    out += "Error No Server Name";
  else
    out += name + "." + c.request.settings->region;
  std::string port = HttpPort(c.server);
  if (port != "80") out += ":" + port;
}

void WriteBuildId(SymbolContext& c, std::string& out) { out += c.server.BuildId(); }

// A counter that is not a number starts again: it shows as stored and is saved as 1.
long long NextCount(std::string_view shown) {
  long long n = 0;
  auto [end, error] = std::from_chars(shown.data(), shown.data() + shown.size(), n);
  // from_chars must consume the whole text: "41" gives 42, while "", "4x" and LLONG_MAX give 1,
  // the last because adding one would overflow.
  if (error != std::errc() || end != shown.data() + shown.size() || n == LLONG_MAX) return 1;
  return n + 1;
}

// Every page that shows the counter counts itself and saves the settings. It
// reads the settings as they stand now, not as the request began: the count
// goes on within a page. A count that cannot be saved is not counted.
void WriteCounter(SymbolContext& c, std::string& out) {
  // The server's current settings are read, not the request's snapshot, so a second SYS.COUNTER on
  // the same page shows the count already raised.
  const std::string shown = c.server.settings()->Server("counter", "0");
  out += shown;
  c.server.ChangeSettings(
      [&](Settings& settings) { SetField(settings.serverconf, "counter", std::to_string(NextCount(shown))); });
}

// "user@host" for addresses that sign the visitor in. The password is left out
// on purpose: it would stand in the page source and the browser history.
void WriteHostLogin(SymbolContext& c, std::string& out) {
  // The name is URL-encoded because it stands before the '@' of an address; the host is
  // HTML-escaped.
  if (!c.request.http.user_name.empty()) out += UrlEncode(c.request.http.user_name) + "@";
  out += HtmlEscape(c.request.http.host);
}

void WriteUserName(SymbolContext& c, std::string& out) { out += HtmlEscape(c.request.http.user_name); }

void WriteFullName(SymbolContext& c, std::string& out) {
  // Falls back to the claimed name when nobody is signed in or the record has no fullname.
  std::string full = GetField(c.SignedInUser(), "fullname");
  out += HtmlEscape(full.empty() ? c.request.http.user_name : full);
}

void WriteUserLink(SymbolContext& c, std::string& out) {
  // Only whether a name was sent is checked, not whether it signs in.
  out += c.request.http.user_name.empty() ? "/index.html" : "/usr/index.html";
}

void WriteLanguageCode(SymbolContext& c, std::string& out) {
  out += HtmlEscape(QueryValue(c.request.params, "lcode"));
}

void WriteUserMessage(SymbolContext& c, std::string& out) {
  // Only the signed-in record is read, so a merely claimed name shows no message; an empty
  // pagemessage writes nothing.
  const std::string& user = c.SignedInUser();
  std::string message = GetField(user, "pagemessage");
  if (message.empty()) return;
  out += HtmlEscape(GetField(user, "pagefrom"));
  out += c.request.Caption("en_says");
  out += ' ';
  out += HtmlEscape(message);
}

void WriteUserCount(SymbolContext& c, std::string& out) { out += std::to_string(c.server.users().size()); }

void WriteFolderCount(SymbolContext& c, std::string& out) {
  // Rows of both folder tables are counted together.
  out += std::to_string(c.server.virtual_folders().size() + c.server.ftp_folders().size());
}

void WriteRoomCount(SymbolContext&, std::string& out) {
  RecordTable rooms;
  // The rooms file is read on each use; a file that cannot be read counts as zero rooms.
  if (!LoadRecordList(ProgramFolder() + "settings/rooms.db.txt", rooms)) {
    out += '0';
    return;
  }
  out += std::to_string(rooms.size());
}

// User names can be changed by their users: escaped.
void AppendNameList(const std::vector<std::string>& names, std::string& out) {
  // Comma-separated with no space, e.g. "ann,bob".
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ',';
    out += HtmlEscape(names[i]);
  }
}

void WriteOnlineCount(SymbolContext& c, std::string& out) {
  out += std::to_string(UsersActiveWithin(c.server.users(), "clastlogin", kUserOnlineSeconds).size());
}

void WriteOnlineList(SymbolContext& c, std::string& out) {
  AppendNameList(UsersActiveWithin(c.server.users(), "clastlogin", kUserOnlineSeconds), out);
}

void WriteRoomUserCount(SymbolContext& c, std::string& out) {
  out += std::to_string(UsersActiveWithin(c.server.users(), "roomlast", kRoomUserSeconds).size());
}

void WriteRoomUserList(SymbolContext& c, std::string& out) {
  AppendNameList(UsersActiveWithin(c.server.users(), "roomlast", kRoomUserSeconds), out);
}

// The name of the requesting user when his password was verified, else empty.
std::string SignedInName(SymbolContext& c) { return GetField(c.SignedInUser(), "user"); }

void WriteLastMessage(SymbolContext& c, std::string& out) {
  SummaryRequest request;
  request.user_name = c.request.http.user_name;
  request.password = c.request.http.password;
  // Raw credentials go along as sent, while own_folder gets the signed-in name, empty unless the
  // password was verified.
  request.own_folder = SignedInName(c);
  request.users = &c.server.users();
  request.font = c.server.StyleValue("message", "font");
  request.bgcolor = c.server.StyleValue("message", "bgcolor");
  // True when the plug-ins hold a library for kMessageBoardFolder.
  request.board_installed = c.server.plugins().Library(kMessageBoardFolder) != nullptr;
  request.program_folder = ProgramFolder();
  request.captions = &c.request.captions();
  out += NewestMessageSummary(request, ProcessRandomDraw);
}

void WriteMessageCount(SymbolContext& c, std::string& out) {
  // The unread count is taken for the signed-in name only; with nobody signed in the name passed
  // is empty.
  out += UnreadMessageText(c.request.captions(), UnreadMessageCount(SignedInName(c), ProgramFolder()));
}

struct SystemSymbol {
  std::string_view name;
  SystemWriter write;
};

// SYS.CODEBASE and SYS.VERSION both write the build id. Names match the whole upper-cased symbol,
// so "SYS.DATEX" matches nothing.
constexpr SystemSymbol kSystemSymbols[] = {
    {"SYS.DATE", WriteDate},
    {"SYS.TIME", WriteTime},
    {"SYS.SERVERNAME", WriteServerName},
    {"SYS.FINDSERVER", WriteFindServer},
    {"SYS.CODEBASE", WriteBuildId},
    {"SYS.VERSION", WriteBuildId},
    {"SYS.COUNTER", WriteCounter},
    {"SYS.HOSTLOGIN", WriteHostLogin},
    {"SYS.USERNAME", WriteUserName},
    {"SYS.FULLNAME", WriteFullName},
    {"SYS.USERLINK", WriteUserLink},
    {"SYS.LCODE", WriteLanguageCode},
    {"SYS.USRMESSAGE", WriteUserMessage},
    {"SYS.NOOFUSERS", WriteUserCount},
    {"SYS.NOOFFOLDERS", WriteFolderCount},
    {"SYS.NOOFROOMS", WriteRoomCount},
    {"SYS.USERCNT", WriteOnlineCount},
    {"SYS.USERLIST", WriteOnlineList},
    {"SYS.ROOMUSERCNT", WriteRoomUserCount},
    {"SYS.ROOMLIST", WriteRoomUserList},
    {"SYS.LASTMESSAGE", WriteLastMessage},
    {"SYS.MESSAGES", WriteMessageCount},
};

}  // namespace

void WriteSystemSymbol(std::string_view symbol, SymbolContext& context, std::string& out) {
  // Linear search: the first exact match writes, and no match leaves out untouched.
  for (const SystemSymbol& known : kSystemSymbols) {
    if (symbol == known.name) {
      known.write(context, out);
      return;
    }
  }
}

}  // namespace qh
