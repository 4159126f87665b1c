// The values the tray manager keeps in the registry hives: the local log-in
// for the status page, the optional status text, its own autostart entry and
// the addresses of the version check.
#pragma once

#include <string>

namespace qh::tray {

// The longest log-in name or password used, in characters.
inline constexpr std::size_t kLoginLimit = 80;
// The tray manager's own autostart entry (in the user's autostart folder).
inline constexpr char kTrayRunEntry[] = "quillhaventray";

struct LocalLogin {
  std::string user;
  std::string password;
};

// The text cut to at most `limit` UTF-8 characters (never inside one).
std::string CutToCharacters(const std::string& text, std::size_t limit);

// localuser and localpassword from the user hive, cut to the limit; missing
// values read as empty.
LocalLogin ReadLocalLogin();

// This machine's server as an address names it: "localhost", with ":port"
// when the port the server wrote in the machine hive is not 80.
std::string LocalServerHost();
// Writes both, cut to the limit; false when the hive cannot be written.
bool WriteLocalLogin(const LocalLogin& login);

// The machine's status text; empty when missing.
std::string ReadStatusText();
// True when the status text says the server is waiting.
bool StatusSaysWaiting(const std::string& status_text);

// True when the entry runs exactly this program (case-sensitive).
bool TrayAutostartIs(const std::string& program_path);
bool WriteTrayAutostart(const std::string& program_path);
bool DeleteTrayAutostart();

// Where the newest version's number and the download page are published;
// the machine hive's versionurl and downloadurl replace the defaults.
std::string VersionFileAddress();
std::string DownloadPageAddress();

}  // namespace qh::tray
