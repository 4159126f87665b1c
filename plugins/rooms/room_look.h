// Captions from the server's language table and the look of the chat pages
// from its style sheet (section `chat`).
#pragma once

#include <string>
#include <string_view>

#include "plugins/rooms/room_call.h"

namespace qh::rooms {

// The key's value in the record {section=<section>} of the style sheet.
std::string StyleValue(const RecordTable& style_sheet, std::string_view section,
                       std::string_view key, std::string_view def = {});

// What every chat page is drawn with.
struct ChatLook {
  std::string font;    // opening font tag
  std::string colour;  // background colour
};
ChatLook LookOf(const RoomCall& call);

// A caption of the language table ("" when missing).
std::string Caption(const RoomCall& call, std::string_view key);

}  // namespace qh::rooms
