#include "platform/autostart.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "common/records/record_file.h"
#include "platform/program_trust.h"

namespace qh::platform {

namespace {

std::string EntryPath(const std::string& name, AutostartScope scope) {
  return AutostartFolder(scope) + "/" + name + ".desktop";
}

// The desktop entry format reserves these in Exec; a program folder with such
// a character is written with the character escaped inside double quotes.
std::string ExecArgument(const std::string& arg) {
  if (arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`%=") == std::string::npos) return arg;
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += "\\\\";
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string AutostartFolder(AutostartScope scope) {
  const char* folder = std::getenv("QH_AUTOSTART_DIR");
  if (folder && *folder) return folder;
  if (scope == AutostartScope::Machine) return "/etc/xdg/autostart";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') return std::string(config) + "/autostart";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/autostart";
}

bool WriteAutostartEntry(const std::string& name, const std::vector<std::string>& argv,
                         AutostartScope scope) {
  std::string exec, command_line;
  if (HasControlByte(name)) return false;
  for (const std::string& arg : argv) {
    // The entry is line-based: a line break would add a line of its own.
    if (HasControlByte(arg)) return false;
    exec += (exec.empty() ? "" : " ") + ExecArgument(arg);
    command_line += (command_line.empty() ? "" : " ") + arg;
  }
  const std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=" + name + "\n"
      "Exec=" + exec + "\n"
      "X-QH-CommandLine=" + command_line + "\n"
      "NoDisplay=true\n"
      "Terminal=false\n";
  // A user's autostart folder does not exist until something is put there.
  std::error_code ignored;
  std::filesystem::create_directories(AutostartFolder(scope), ignored);
  return WriteFileAtomically(EntryPath(name, scope), text);
}

std::optional<std::string> ReadAutostartEntry(const std::string& name, AutostartScope scope) {
  std::string text;
  if (!ReadWholeFile(EntryPath(name, scope), text)) return std::nullopt;
  constexpr std::string_view kKey = "\nX-QH-CommandLine=";
  std::string::size_type at = text.find(kKey);
  if (at == std::string::npos) return std::nullopt;
  at += kKey.size();
  return text.substr(at, text.find('\n', at) - at);
}

bool DeleteAutostartEntry(const std::string& name, AutostartScope scope) {
  return ::unlink(EntryPath(name, scope).c_str()) == 0 || errno == ENOENT;
}

}  // namespace qh::platform
