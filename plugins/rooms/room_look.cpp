/*
 * Reads captions from the language table, and the chat pages' font tag and background colour from
 * the style sheet's chat section.
 */
#include "plugins/rooms/room_look.h"

#include "common/support/language.h"

namespace qh::rooms {

std::string StyleValue(const RecordTable& style_sheet, std::string_view section,
                       std::string_view key, std::string_view def) {
  return GetField(FindRecord(style_sheet, "section", section), key, def);
}

ChatLook LookOf(const RoomCall& call) {
  const std::string record = FindRecord(call.tables.style_sheet, "section", "chat");
  // No defaults here: a style sheet without a chat section gives an empty font tag and an empty
  // colour.
  return {GetField(record, "font"), GetField(record, "bgcolor")};
}

std::string Caption(const RoomCall& call, std::string_view key) {
  return LangText(call.tables.language, key);
}

}  // namespace qh::rooms
