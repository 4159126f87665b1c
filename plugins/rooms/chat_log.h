// The chat log of a room, rooms/<room>.db.txt: one {user=}{says=} record per
// chat line, oldest first.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "common/records/records.h"

namespace qh::rooms {

// How many lines the text frame shows, and how many the log keeps after it.
inline constexpr size_t kShownChatLines = 31;
inline constexpr size_t kKeptChatLines = 30;

class ChatLog {
 public:
  // The log of the room under the program folder; throws for a room name that
  // cannot be a file name.
  ChatLog(std::string_view program_folder, std::string_view room_name);

  // The lines; a missing log reads as empty.
  RecordTable Load() const;
  // Appends one line (CR LF added), creating the log when missing.
  void Append(std::string_view line) const;
  // Keeps the newest kKeptChatLines of the given lines, when there are more; a
  // failure to save is ignored.
  void Trim(const RecordTable& lines) const;
  // Replaces the log by one line; a failure to save is ignored.
  void Replace(const std::string& line) const;

 private:
  std::string path_;  // rooms/<room>.db.txt
};

// The stored lines. user is the signed-in name, colour the user's text colour;
// both are made safe here. said is already ChatText.
std::string SaidLine(std::string_view user, std::string_view colour, std::string_view said,
                     std::time_t now);
// "<name> <caption>." in the user's colour, for entering and leaving.
std::string NoticeLine(std::string_view user, std::string_view colour, std::string_view caption,
                       std::time_t now);
// The one line left after the log was cleared.
std::string SweptLine(std::string_view user, std::string_view caption, std::time_t now);

}  // namespace qh::rooms
