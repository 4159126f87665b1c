// UTF-8 text: checking it, showing it safely, cutting it by characters, and
// making it from Latin-1 and UTF-16.
//
// Names on disk, record files and pages are UTF-8 bytes. Bytes that are not
// well-formed UTF-8 (an overlong form, a surrogate, a code point past
// U+10FFFF, a cut sequence) are counted and replaced one ill-formed piece at a
// time: the longest start of a sequence that could still have become valid,
// or else a single byte. A browser decoding the page does the same, so what
// the server counts is what the visitor sees.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qh {

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// True when every byte of text belongs to a well-formed UTF-8 sequence.
bool IsValidUtf8(std::string_view text);

// The text with every ill-formed piece replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// The number of characters in text (an ill-formed piece counts as one).
size_t Utf8Length(std::string_view text);

// The first `characters` characters of text, never ending inside a sequence.
std::string_view Utf8Head(std::string_view text, size_t characters);

// Latin-1 (ISO-8859-1) bytes as UTF-8: every byte is the code point of the
// same number.
std::string Latin1ToUtf8(std::string_view text);

// UTF-16 code units as UTF-8; a lone surrogate and an odd last byte become
// U+FFFD. big_endian chooses the byte order of the units.
std::string Utf16ToUtf8(std::string_view bytes, bool big_endian);

// Text that should be UTF-8 but may come from a client that sent Latin-1:
// well-formed UTF-8 is kept as it is, anything else is read as Latin-1.
std::string TextAsUtf8(std::string_view text);

}  // namespace qh
