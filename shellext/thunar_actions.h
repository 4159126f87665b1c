// Editing Thunar's custom actions file (uca.xml), which holds the user's own
// actions beside ours: ours is added or taken out, everything else stays byte
// for byte as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qh::shellext {

// The file with the action added; an earlier copy of it is replaced. An empty
// file becomes a new document. Nothing when the text is not an <actions> document
// we can edit safely.
std::optional<std::string> AddThunarAction(std::string_view xml, std::string_view action);

// The file without any <action> whose unique-id is ours.
std::string RemoveThunarAction(std::string_view xml);

}  // namespace qh::shellext
