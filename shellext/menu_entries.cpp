#include "shellext/menu_entries.h"

#include "common/html/html_escape.h"
#include "shellext/publish_menu.h"

namespace qh::shellext {

namespace {

constexpr char kIcon[] = "folder-publicshare";

std::string MarkComment() { return std::string("# ") + kWrittenByMark + "; --unregister removes it.\n"; }

}  // namespace

bool UsableProgramPath(std::string_view program) {
  if (program.empty() || program.front() != '/') return false;
  for (unsigned char c : program)
    if (c < 0x20 || c == 0x7F || c == '%') return false;
  return true;
}

std::string DesktopExecQuote(std::string_view arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

std::string DesktopStringValue(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool edge = i == 0 || i + 1 == text.size();
    if (text[i] == '\\')
      out += "\\\\";
    else if (text[i] == ' ' && edge)
      out += "\\s";
    else
      out += text[i];
  }
  return out;
}

std::string ShellQuote(std::string_view arg) {
  std::string out = "'";
  for (char c : arg) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Dolphin expands %F into one argument per selected local path.
std::string DolphinServiceMenu(const std::string& program) {
  return MarkComment() +
         "[Desktop Entry]\n"
         "Type=Service\n"
         "Name=Quillhaven\n"
         "MimeType=inode/directory;\n"
         "Actions=quillhavenPublish;\n"
         "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
         "X-KDE-Priority=TopLevel\n"
         "\n"
         "[Desktop Action quillhavenPublish]\n"
         "Name=" + DesktopStringValue(kMenuCaption) + "\n"
         "Icon=" + kIcon + "\n"
         "Exec=" + DesktopStringValue(DesktopExecQuote(program) + " -- %F") + "\n";
}

// Nemo puts each path of %F between the Quote characters, with its double quotes
// escaped, and splits the line as a shell would, without running one.
std::string NemoAction(const std::string& program) {
  return MarkComment() +
         "[Nemo Action]\n"
         "Active=true\n"
         "Name=" + DesktopStringValue(kMenuCaption) + "\n"
         "Comment=" + DesktopStringValue(kHelpText) + "\n"
         "Exec=" + DesktopStringValue(ShellQuote(program) + " -- %F") + "\n"
         "Icon-Name=" + kIcon + "\n"
         "Selection=notnone\n"
         "Extensions=dir;\n"
         "Quote=double\n";
}

// Files lists the selected local paths one a line in this variable. Splitting on
// line ends only, with pattern expansion off, hands each path over as it is: the
// result of an expansion is never read as shell text again.
std::string NautilusScript(const std::string& program) {
  return "#!/bin/sh\n" + MarkComment() +
         "IFS='\n"
         "'\n"
         "set -f\n"
         "[ -n \"$NAUTILUS_SCRIPT_SELECTED_FILE_PATHS\" ] || exit 0\n"
         "exec " + ShellQuote(program) + " -- $NAUTILUS_SCRIPT_SELECTED_FILE_PATHS\n";
}

// Thunar replaces %F with the shell-quoted paths and splits the command line as
// a shell would, without running one.
std::string ThunarAction(const std::string& program) {
  return std::string("<action>\n") +
         "\t<icon>" + kIcon + "</icon>\n"
         "\t<name>" + HtmlEscape(kMenuCaption) + "</name>\n"
         "\t<submenu></submenu>\n"
         "\t<unique-id>" + kThunarUniqueId + "</unique-id>\n"
         "\t<command>" + HtmlEscape(ShellQuote(program) + " -- %F") + "</command>\n"
         "\t<description>" + HtmlEscape(kHelpText) + "</description>\n"
         "\t<range></range>\n"
         "\t<patterns>*</patterns>\n"
         "\t<directories/>\n"
         "</action>\n";
}

}  // namespace qh::shellext
