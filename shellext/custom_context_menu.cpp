/*
 * Bridges the file manager's context-menu calls to a derived handler's hooks. Initialize keeps the
 * non-empty selected paths, and QueryContextMenu records the first command identifier and lets
 * AddMenuItems insert items. InvokeCommand hands a numeric offset to ExecuteCommand.
 * GetCommandString copies GetVerb or GetHelpText into the caller's buffer, converting to UTF-16
 * for the wide kinds.
 */
#include "shellext/custom_context_menu.h"

#include <algorithm>
#include <cstring>

namespace qh::shellext {

namespace {

// Wide command strings never exceed this many UTF-16 units.
constexpr unsigned kMaxWideUnits = 254;

// Decodes the UTF-8 sequence at text[i]; returns its length, 0 when malformed.
size_t DecodeUtf8(const std::string& text, size_t i, char32_t& cp) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  // The lead byte fixes the length: 0xC3 >> 5 is 6, so two bytes; a stray continuation byte gives
  // 0.
  const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > text.size()) return 0;
  // Length 2 masks with 0x7F >> 2 = 0x1F, so 0xC3 yields 0x03, then continuation 0xA9 makes (0x03
  // << 6) | 0x29 = 0xE9.
  cp = len == 1 ? c : c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    const unsigned char cc = static_cast<unsigned char>(text[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  return cp > 0x10FFFF ? 0 : len;
}

// UTF-8 to UTF-16; a malformed byte becomes U+FFFD.
std::u16string ToUtf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t len = DecodeUtf8(text, i, cp);
    if (len == 0) {
      out.push_back(u'\uFFFD');
      // Only the bad byte is skipped, so decoding resumes at the next one.
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // U+1F600 becomes 0xD83D (0xF600 >> 10 = 0x3D) and 0xDE00 (0xF600 & 0x3FF = 0x200).
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

// Copies as much as fits before the ending zero. The caller's buffer may not be
// aligned for char16_t, so units are copied bytewise.
template <typename Unit>
void CopyTerminated(const std::basic_string<Unit>& text, void* buffer, unsigned size,
                    unsigned max_units) {
  if (size == 0) return;
  // Size 10 with a 20-unit text copies 9 units, leaving the tenth for the zero.
  size_t n = std::min<size_t>({text.size(), size - 1, max_units});
  std::memcpy(buffer, text.data(), n * sizeof(Unit));
  const Unit zero = 0;
  std::memcpy(static_cast<char*>(buffer) + n * sizeof(Unit), &zero, sizeof(Unit));
}

}  // namespace

bool WantsMenuItems(unsigned flags) {
  using namespace platform;
  if (flags & CMF_EXPLORE) return true;
  return flags != CMF_NORMAL && flags != CMF_DEFAULTONLY && (flags & 0xF) == 0;
}

ShellStatus TCustomContextMenu::Initialize(const SelectionData* selection) {
  if (!selection) return ShellStatus::InvalidArgument;
  if (selection->refusal != ShellStatus::Ok) return selection->refusal;
  for (const auto& path : selection->paths)
    if (!path.empty()) paths_.push_back(path);
  // A selection of only empty paths fails, so no menu item is offered.
  return paths_.empty() ? ShellStatus::Failed : ShellStatus::Ok;
}

QueryAnswer TCustomContextMenu::QueryContextMenu(ShellMenu& menu, unsigned position,
                                                 unsigned first_id, unsigned last_id,
                                                 unsigned flags) {
  first_id_ = first_id;
  unsigned last = WantsMenuItems(flags) ? AddMenuItems(menu, position, first_id) : 0;
  if (last == 0) return {ShellStatus::Failed, 0};
  // Counts the identifiers used: first 100 and last 100 give 1; a last of 0 means nothing was
  // inserted.
  return {ShellStatus::Ok, last - first_id + 1};
}

ShellStatus TCustomContextMenu::InvokeCommand(const CommandVerb& verb) {
  const unsigned* offset = std::get_if<unsigned>(&verb);
  // Any alternative other than a number fails without running anything.
  if (!offset) return ShellStatus::Failed;
  ExecuteCommand(*offset);
  return ShellStatus::Ok;
}

ShellStatus TCustomContextMenu::GetCommandString(unsigned offset, unsigned kind, void* buffer,
                                                 unsigned size) {
  using namespace platform;
  switch (kind) {
    case GCS_VERBA: CopyTerminated(GetVerb(offset), buffer, size, size); break;
    case GCS_HELPTEXTA: CopyTerminated(GetHelpText(offset), buffer, size, size); break;
    case GCS_VERBW: CopyTerminated(ToUtf16(GetVerb(offset)), buffer, size, kMaxWideUnits); break;
    case GCS_HELPTEXTW:
      CopyTerminated(ToUtf16(GetHelpText(offset)), buffer, size, kMaxWideUnits);
      break;
    // Unknown kinds leave the buffer untouched yet still report Ok.
    default: break;
  }
  return ShellStatus::Ok;
}

}  // namespace qh::shellext
