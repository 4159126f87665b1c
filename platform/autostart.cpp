#include "platform/autostart.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/records/record_file.h"

namespace qh::platform {

namespace {

std::string EntryPath(const std::string& name) { return AutostartFolder() + "/" + name + ".desktop"; }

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

std::string AutostartFolder() {
  const char* folder = std::getenv("QH_AUTOSTART_DIR");
  return folder && *folder ? folder : "/etc/xdg/autostart";
}

bool WriteAutostartEntry(const std::string& name, const std::vector<std::string>& argv) {
  std::string exec, command_line;
  for (const std::string& arg : argv) {
    if (arg.find_first_of("\r\n") != std::string::npos) return false;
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
  return WriteFileAtomically(EntryPath(name), text);
}

std::optional<std::string> ReadAutostartEntry(const std::string& name) {
  std::string text;
  if (!ReadWholeFile(EntryPath(name), text)) return std::nullopt;
  constexpr std::string_view kKey = "\nX-QH-CommandLine=";
  std::string::size_type at = text.find(kKey);
  if (at == std::string::npos) return std::nullopt;
  at += kKey.size();
  return text.substr(at, text.find('\n', at) - at);
}

bool DeleteAutostartEntry(const std::string& name) {
  return ::unlink(EntryPath(name).c_str()) == 0 || errno == ENOENT;
}

}  // namespace qh::platform
