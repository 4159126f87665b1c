// The text of the menu entries that attach "publish this folder" to the file
// managers: a KIO service menu (Dolphin), a script (Files/Nautilus), an action
// (Nemo) and a custom action (Thunar). Each names the program by its full path
// and hands it the selection after "--", so no path is ever read as an option.
#pragma once

#include <string>
#include <string_view>

namespace qh::shellext {

// Marks every file we write, so removal never takes a file of the user's.
inline constexpr char kWrittenByMark[] = "Written by qhpublish --register";
// Thunar identifies its actions by this element's text.
inline constexpr char kThunarUniqueId[] = "quillhaven-publish";

// True when the program path can be written into every entry: no control
// characters, and no '%', which the file managers read as a field code.
bool UsableProgramPath(std::string_view program);

// One argument of a desktop-entry Exec line: double-quoted with `"`, `` ` ``,
// `$` and `\` escaped; '%' doubled.
std::string DesktopExecQuote(std::string_view arg);
// A desktop-entry string value: `\` doubled, leading and trailing blanks as \s.
std::string DesktopStringValue(std::string_view text);
// One word of a POSIX shell command line, in single quotes.
std::string ShellQuote(std::string_view arg);

std::string DolphinServiceMenu(const std::string& program);
std::string NemoAction(const std::string& program);
std::string NautilusScript(const std::string& program);
// One <action> element with its line end, for Thunar's uca.xml.
std::string ThunarAction(const std::string& program);

}  // namespace qh::shellext
