/*
 * Keeps a room's chat log as a record file with one {user=}{says=} line per chat entry, and builds
 * those lines. ChatLog fixes its path once in the constructor. Load reads the whole file, Append
 * adds one line at the end without rewriting the rest, and Trim and Replace rewrite the file
 * whole. SaidLine, NoticeLine and SweptLine each start with a user field and end their says field
 * with a small clock stamp, so every stored line has the same two fields.
 */
#include "plugins/rooms/chat_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "common/files/private_mode.h"
#include "common/html/html_escape.h"
#include "common/records/record_file.h"
#include "common/support/record_clock.h"
#include "plugins/rooms/room_text.h"

namespace qh::rooms {

namespace {

// Opens a small black font and gives the clock time in angle brackets; every says field ends with
// it, after the line's own text.
std::string Stamp(std::time_t now) {
  return "<font size=\"-2\" color=\"black\"> <" + ClockTime(now) + ">";
}

// Names and colours come from user records that visitors can edit, so they are
// escaped for the page and stripped of record syntax for the log.
std::string Shown(std::string_view text) { return HtmlEscape(RecordSafe(text)); }

// RecordSafe keeps a name from closing this field early or opening another one.
std::string UserField(std::string_view user) { return "{user=" + RecordSafe(user) + "}"; }

}  // namespace

ChatLog::ChatLog(std::string_view program_folder, std::string_view room_name) {
  // Checking the name before it is joined into the path keeps the path inside the rooms folder.
  if (!IsSafeFileName(room_name)) throw std::invalid_argument("room name is not a file name");
  path_ = std::string(program_folder) + "rooms/" + std::string(room_name) + ".db.txt";
}

RecordTable ChatLog::Load() const {
  RecordTable lines;
  LoadRecordList(path_, lines);
  return lines;
}

void ChatLog::Append(std::string_view line) const {
  // path_ always contains "rooms/", so rfind finds a '/' and the folder is never the whole path.
  const std::string folder = path_.substr(0, path_.rfind('/'));
  // A room's talk is as private as the rooms folder it lies in.
  MakeFoldersWithin(folder);
  const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                        ModeWithinFolder(folder, 0644));
  if (fd < 0) throw std::runtime_error("chat log cannot be opened");
  std::string bytes(line);
  bytes += "\r\n";
  // write may take only part of the bytes, so the loop goes on from where the last write stopped.
  // A write returning 0 or an error other than EINTR leaves rest non-empty, which is turned into
  // the throw below once the file is closed.
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<size_t>(n));
  }
  ::close(fd);
  if (!rest.empty()) throw std::runtime_error("chat log cannot be written");
}

void ChatLog::Trim(const RecordTable& lines) const {
  if (lines.size() <= kKeptChatLines) return;
  const RecordTable newest(lines.end() - kKeptChatLines, lines.end());
  SaveRecordList(path_, newest);
}

void ChatLog::Replace(const std::string& line) const { SaveRecordList(path_, RecordTable{line}); }

std::string SaidLine(std::string_view user, std::string_view colour, std::string_view said,
                     std::time_t now) {
  // said goes in unescaped because the caller already passed it through ChatText. Only the colour
  // is escaped here.
  return UserField(user) + "{says=<font color=\"" + Shown(colour) + "\">" + std::string(said) +
         Stamp(now) + "}";
}

std::string NoticeLine(std::string_view user, std::string_view colour, std::string_view caption,
                       std::time_t now) {
  return UserField(user) + "{says=<font color=\"" + Shown(colour) + "\">" + Shown(user) + " " +
         RecordSafe(caption) + ". " + Stamp(now) + "}";
}

std::string SweptLine(std::string_view user, std::string_view caption, std::time_t now) {
  return UserField(user) + "{says=" + RecordSafe(caption) + Stamp(now) + "}";
}

}  // namespace qh::rooms
