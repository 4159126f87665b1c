/*
 * Reads and writes the tray's registry values through the platform layer: the user hive holds the
 * local log-in, and the machine hive holds the server's port, status text and version addresses.
 * Missing values read as empty text, and empty address values fall back to built-in defaults. The
 * tray's autostart entry lives in the platform's user scope.
 */
#include "tray/core/tray_settings.h"

#include "common/records/records.h"
#include "platform/autostart.h"
#include "platform/registry.h"

namespace qh::tray {

namespace {

using platform::Hive;

// The two key paths differ in case; each is used only with its own hive.
constexpr char kUserKey[] = "\\SOFTWARE\\quillhaven\\";
constexpr char kMachineKey[] = "\\software\\quillhaven\\";
constexpr char kDefaultVersionFile[] = "https://quillhaven.net/download/version.txt";
constexpr char kDefaultDownloadPage[] = "https://quillhaven.net/download/";

std::string ReadOrEmpty(Hive hive, const char* key, const char* name) {
  return platform::RegistryRead(hive, key, name).value_or("");
}

// An empty stored value counts as missing and gives the fallback.
std::string ReadOr(const char* name, const char* fallback) {
  std::string value = ReadOrEmpty(Hive::LocalMachine, kMachineKey, name);
  return value.empty() ? fallback : value;
}

}  // namespace

std::string CutToCharacters(const std::string& text, std::size_t limit) {
  std::size_t characters = 0;
  // Post-increment compares the count before this character: with limit 1 on "éa" (bytes C3 A9 61)
  // the lead C3 makes the count 1, A9 is skipped, and 61 finds the count equal to 1, so "é" is
  // kept.
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A byte that does not continue a UTF-8 sequence starts a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == limit)
      return text.substr(0, i);
  }
  // Text with no more than limit characters comes back whole.
  return text;
}

std::string LocalServerHost() {
  const std::string port = ReadOrEmpty(Hive::LocalMachine, kMachineKey, "port");
  // Only one to five digits count as a port; anything else gives plain "localhost".
  const bool number = !port.empty() && port.size() <= 5 &&
                      port.find_first_not_of("0123456789") == std::string::npos;
  // Example: "8080" gives "localhost:8080", while "80", "" and "80a" give "localhost".
  return number && port != "80" ? "localhost:" + port : "localhost";
}

LocalLogin ReadLocalLogin() {
  return {CutToCharacters(ReadOrEmpty(Hive::CurrentUser, kUserKey, "localuser"), kLoginLimit),
          CutToCharacters(ReadOrEmpty(Hive::CurrentUser, kUserKey, "localpassword"), kLoginLimit)};
}

bool WriteLocalLogin(const LocalLogin& login) {
  const bool user = platform::RegistryWrite(Hive::CurrentUser, kUserKey, "localuser",
                                            CutToCharacters(login.user, kLoginLimit));
  const bool password = platform::RegistryWrite(Hive::CurrentUser, kUserKey, "localpassword",
                                                CutToCharacters(login.password, kLoginLimit));
  // Both writes are tried even when the first fails.
  return user && password;
}

std::string ReadStatusText() { return ReadOrEmpty(Hive::LocalMachine, kMachineKey, "status"); }

bool StatusSaysWaiting(const std::string& status_text) {
  // Case-insensitive, so any status text containing "waiting" in any case matches.
  return AsciiLower(status_text).find("waiting") != std::string::npos;
}

bool TrayAutostartIs(const std::string& program_path) {
  // Compared as whole texts, so a different path or case is not this program.
  return platform::ReadAutostartEntry(kTrayRunEntry, platform::AutostartScope::User) ==
         program_path;
}

bool WriteTrayAutostart(const std::string& program_path) {
  return platform::WriteAutostartEntry(kTrayRunEntry, {program_path},
                                       platform::AutostartScope::User);
}

bool DeleteTrayAutostart() {
  return platform::DeleteAutostartEntry(kTrayRunEntry, platform::AutostartScope::User);
}

std::string VersionFileAddress() { return ReadOr("versionurl", kDefaultVersionFile); }

std::string DownloadPageAddress() { return ReadOr("downloadurl", kDefaultDownloadPage); }

}  // namespace qh::tray
