/*
 * Extracts title, artist and album from an ID3v2.2, 2.3 or 2.4 tag at the start of a byte buffer.
 * Id3v2TagLength checks the ten-byte header and gives the tag's full length. ParseId3v2 cuts out
 * the body, undoes whole-tag unsynchronisation for 2.2 and 2.3, skips an extended header and hands
 * the frames to ReadFrames. There, FrameData strips each frame's per-frame extras, and FrameText
 * decodes only the three wanted text frames into UTF-8.
 */
#include "common/files/id3v2_tag.h"

#include <cstdint>

#include "common/support/utf8.h"

namespace qh {

namespace {

constexpr size_t kHeaderSize = 10;
constexpr uint8_t kUnsynchronised = 0x80;  // tag header flag
constexpr uint8_t kExtendedHeader = 0x40;  // tag header flag (2.3 and 2.4)

// Casting to uint8_t keeps bytes of 0x80 and above from becoming negative.
uint8_t Byte(std::string_view bytes, size_t i) { return static_cast<uint8_t>(bytes[i]); }

// Four bytes of seven bits each, as the tag header (and 2.4 frames) count sizes.
uint32_t SyncSafe(std::string_view bytes, size_t at) {
  uint32_t n = 0;
  // Example: bytes 00 00 02 01 give 2 << 7 | 1 = 257, with the top bit of each byte masked off.
  for (size_t i = 0; i < 4; ++i) n = n << 7 | (Byte(bytes, at + i) & 0x7F);
  return n;
}

uint32_t BigEndian(std::string_view bytes, size_t at, size_t count) {
  uint32_t n = 0;
  for (size_t i = 0; i < count; ++i) n = n << 8 | Byte(bytes, at + i);
  return n;
}

// Undoes unsynchronisation: every FF 00 was written for a plain FF.
std::string Resynchronised(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    out += bytes[i];
    // Example: FF 00 E0 becomes FF E0; an FF at the very end is kept.
    if (Byte(bytes, i) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == '\0') ++i;
  }
  return out;
}

// The text up to its terminator: one NUL byte, or for UTF-16 two at an even offset.
std::string_view UpToTerminator(std::string_view text, bool wide) {
  if (!wide) return text.substr(0, text.find('\0'));
  // Only even offsets count, so a zero high byte followed by the zero low byte of the next
  // character is not taken as the end. With no terminator the whole text is kept.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    if (text[i] == '\0' && text[i + 1] == '\0') return text.substr(0, i);
  }
  return text;
}

std::string FrameText(std::string_view frame) {
  if (frame.empty()) return {};
  // The first byte names the encoding: 0 Latin-1, 1 UTF-16 with a byte-order mark, 2 UTF-16
  // big-endian, 3 UTF-8. Any other value gives empty text.
  const uint8_t encoding = Byte(frame, 0);
  std::string_view text = frame.substr(1);
  switch (encoding) {
    case 0:
      return Latin1ToUtf8(UpToTerminator(text, false));
    case 1: {  // UTF-16 with a byte-order mark; none counts as big-endian
      // The terminator is found before the byte-order mark is removed; FF FE selects
      // little-endian.
      text = UpToTerminator(text, true);
      bool big = true;
      if (text.size() >= 2 && Byte(text, 0) == 0xFF && Byte(text, 1) == 0xFE) {
        big = false;
        text.remove_prefix(2);
      } else if (text.size() >= 2 && Byte(text, 0) == 0xFE && Byte(text, 1) == 0xFF) {
        text.remove_prefix(2);
      }
      return Utf16ToUtf8(text, big);
    }
    case 2:
      return Utf16ToUtf8(UpToTerminator(text, true), true);
    case 3:
      return ValidUtf8(UpToTerminator(text, false));
    default:
      return {};
  }
}

struct Layout {
  size_t id_size;      // 3 in 2.2, else 4
  size_t header_size;  // 6 in 2.2, else 10
  bool sync_safe;      // frame sizes in seven-bit bytes (2.4)
};

void Take(std::string_view id, std::string_view frame, Id3v2Text& text) {
  // A later frame with the same id overwrites an earlier one, and all other frames are ignored.
  if (id == "TIT2" || id == "TT2") text.title = FrameText(frame);
  else if (id == "TPE1" || id == "TP1") text.artist = FrameText(frame);
  else if (id == "TALB" || id == "TAL") text.album = FrameText(frame);
}

// The frame's data as written, or nothing for a compressed or encrypted frame.
bool FrameData(int version, uint16_t flags, std::string_view& data, std::string& buffer) {
  if (version == 3) {
    if (flags & 0x00C0) return false;  // compressed, encrypted
    if (flags & 0x0020) data.remove_prefix(data.empty() ? 0 : 1);  // group byte
    return true;
  }
  if (version == 4) {
    if (flags & 0x000C) return false;  // compressed, encrypted
    if (flags & 0x0040) data.remove_prefix(data.empty() ? 0 : 1);  // group byte
    // In 2.4 the extras are removed in frame order: group byte, then the four-byte data length,
    // then unsynchronisation is undone into buffer, which must outlive data.
    if (flags & 0x0001) data.remove_prefix(data.size() < 4 ? data.size() : 4);  // data length
    if (flags & 0x0002) {
      buffer = Resynchronised(data);
      data = buffer;
    }
  }
  return true;
}

void ReadFrames(std::string_view frames, int version, Id3v2Text& text) {
  // 2.2 frames have a three-byte id and a three-byte size with no flags. 2.3 and 2.4 frames have a
  // four-byte id, a four-byte size and two flag bytes, and 2.4 sizes are sync-safe.
  const Layout layout = version == 2 ? Layout{3, 6, false} : Layout{4, 10, version == 4};
  size_t pos = 0;
  while (pos + layout.header_size <= frames.size()) {
    const std::string_view id = frames.substr(pos, layout.id_size);
    if (id[0] == '\0') break;  // padding
    const size_t size = version == 2 ? BigEndian(frames, pos + 3, 3)
                        : layout.sync_safe ? SyncSafe(frames, pos + 4)
                                           : BigEndian(frames, pos + 4, 4);
    const uint16_t flags = version == 2 ? 0 : static_cast<uint16_t>(BigEndian(frames, pos + 8, 2));
    pos += layout.header_size;
    // A frame claiming more bytes than remain ends the scan, and frames read before it are kept.
    if (size > frames.size() - pos) break;  // cut off
    std::string_view data = frames.substr(pos, size);
    std::string buffer;
    if (FrameData(version, flags, data, buffer)) Take(id, data, text);
    pos += size;
  }
}

}  // namespace

size_t Id3v2TagLength(std::string_view head) {
  // Each of the four size bytes must have its top bit clear. Example: size bytes 00 00 02 01 give
  // 10 + 257 = 267.
  if (head.size() < kHeaderSize || head.substr(0, 3) != "ID3") return 0;
  for (size_t i = 6; i < kHeaderSize; ++i) {
    if (Byte(head, i) & 0x80) return 0;
  }
  return kHeaderSize + SyncSafe(head, 6);
}

bool ParseId3v2(std::string_view bytes, Id3v2Text& text) {
  // Cleared first, so every return, false included, leaves empty fields for the frames not found.
  text = {};
  const size_t length = Id3v2TagLength(bytes);
  if (length == 0) return false;
  // Byte 3 is the major version; the revision in byte 4 is not read.
  const int version = Byte(bytes, 3);
  if (version < 2 || version > 4) return false;
  const uint8_t flags = Byte(bytes, 5);
  // When bytes is shorter than the claimed length, substr keeps what is there, and ReadFrames
  // stops at the cut-off frame.
  std::string_view body = bytes.substr(kHeaderSize, length - kHeaderSize);
  std::string buffer;
  // 2.4 marks unsynchronisation per frame instead, which FrameData handles.
  if ((flags & kUnsynchronised) && version < 4) {
    buffer = Resynchronised(body);
    body = buffer;
  }
  if ((flags & kExtendedHeader) && version > 2) {
    if (body.size() < 4) return true;
    // The 2.4 extended-header size counts its own four bytes and the 2.3 size does not, hence the
    // added 4. A header that does not fit ends parsing with true and empty text.
    const size_t size = version == 4 ? SyncSafe(body, 0) : 4 + BigEndian(body, 0, 4);
    if (size > body.size()) return true;
    body.remove_prefix(size);
  }
  ReadFrames(body, version, text);
  // True means a tag of a known version was found, even when it held none of the wanted frames.
  return true;
}

}  // namespace qh
