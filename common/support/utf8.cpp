/*
 * Classifies UTF-8 bytes one piece at a time, and builds checking, repairing, counting and cutting
 * on that, plus encoders from Latin-1 and UTF-16. PieceAt is the only decoder. Each walking
 * function calls it at a position and advances by the length it returns, so all of them agree on
 * where a piece ends. An ill-formed piece always covers at least one byte, which keeps every loop
 * moving. AppendCodePoint is the only encoder, fed by Latin1ToUtf8 and Utf16ToUtf8.
 */
#include "common/support/utf8.h"

#include <cstdint>

namespace qh {

namespace {

struct Piece {
  size_t length;  // bytes taken, at least one
  bool valid;     // a well-formed sequence, else an ill-formed piece
};

// The sequence that starts at text[pos], by the table of well-formed UTF-8
// byte sequences: the lead byte fixes how many continuation bytes follow and
// the range of the first one (which rules out overlong forms, surrogates and
// code points past U+10FFFF).
Piece PieceAt(std::string_view text, size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return {1, true};
  size_t continuation = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuation = 2;
    // Only the first continuation byte gets a narrowed range: E0 80 80 would be an overlong
    // U+0000, so E0 needs A0..BF, and ED A0 80 would be the surrogate U+D800, so ED stops at 9F.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuation = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
  for (size_t i = 1; i <= continuation; ++i) {
    // A sequence cut by the end of the text is one ill-formed piece of the bytes seen so far:
    // "\xE2\x82" gives {2, false}, so it becomes one replacement character.
    if (pos + i >= text.size()) return {i, false};
    const auto c = static_cast<unsigned char>(text[pos + i]);
    // The out-of-range byte is not taken, so E2 41 gives {1, false} and the 'A' is read next as a
    // piece of its own.
    if (c < low || c > high) return {i, false};
    low = 0x80;
    high = 0xBF;
  }
  return {continuation + 1, true};
}

// Writes cp in 1 to 4 bytes chosen by its range; U+00E9 gives 0xC0|0x03 = C3, then 0x80|0x29 = A9.
// Both callers pass values no larger than U+10FFFF, and never a surrogate.
void AppendCodePoint(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const Piece piece = PieceAt(text, pos);
    if (!piece.valid) return false;
    pos += piece.length;
  }
  return true;
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  // Only a starting size: a one-byte ill-formed piece grows to three bytes of U+FFFD.
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const Piece piece = PieceAt(text, pos);
    // An ill-formed piece of several bytes becomes a single U+FFFD, matching the count Utf8Length
    // gives it.
    if (piece.valid)
      out.append(text.substr(pos, piece.length));
    else
      out.append(kReplacementCharacter);
    pos += piece.length;
  }
  return out;
}

size_t Utf8Length(std::string_view text) {
  size_t characters = 0;
  for (size_t pos = 0; pos < text.size(); pos += PieceAt(text, pos).length) ++characters;
  return characters;
}

std::string_view Utf8Head(std::string_view text, size_t characters) {
  size_t pos = 0;
  // Stops after `characters` pieces or at the end, so the cut always falls on a piece boundary;
  // zero gives an empty view.
  for (size_t taken = 0; taken < characters && pos < text.size(); ++taken)
    pos += PieceAt(text, pos).length;
  return text.substr(0, pos);
}

std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  // Bytes from 0x80 up take two bytes each, so this is an estimate.
  out.reserve(text.size() + text.size() / 4);
  for (char c : text) AppendCodePoint(out, static_cast<unsigned char>(c));
  return out;
}

std::string Utf16ToUtf8(std::string_view bytes, bool big_endian) {
  auto unit = [&](size_t i) -> uint32_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian ? (a << 8 | b) : (b << 8 | a);
  };
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const uint32_t u = unit(i);
    const bool high = u >= 0xD800 && u <= 0xDBFF;
    const bool low = u >= 0xDC00 && u <= 0xDFFF;
    // A pair needs four bytes, so a high surrogate in the last two or three bytes falls through to
    // the replacement below.
    if (high && i + 3 < bytes.size()) {
      const uint32_t next = unit(i + 2);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        AppendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
        // Skips the low unit; the loop step adds the other two bytes.
        i += 2;
        continue;
      }
    }
    if (high || low)
      out.append(kReplacementCharacter);
    else
      AppendCodePoint(out, u);
  }
  // An odd trailing byte cannot form a unit.
  if (i < bytes.size()) out.append(kReplacementCharacter);
  return out;
}

std::string TextAsUtf8(std::string_view text) {
  // Latin-1 maps every byte, so this never fails; Latin-1 text that happens to be well-formed
  // UTF-8 is kept as UTF-8.
  return IsValidUtf8(text) ? std::string(text) : Latin1ToUtf8(text);
}

}  // namespace qh
