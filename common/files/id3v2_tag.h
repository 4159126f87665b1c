// The title, artist and album of an ID3v2 tag (versions 2.2, 2.3 and 2.4) at
// the start of a music file, as UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qh {

struct Id3v2Text {
  std::string title;   // TIT2 (TT2)
  std::string artist;  // TPE1 (TP1)
  std::string album;   // TALB (TAL)
};

// The length of the whole tag (its 10-byte header included) when head starts
// with an ID3v2 header, else 0.
size_t Id3v2TagLength(std::string_view head);

// Reads the three text frames from the tag at the start of bytes, which may
// hold less than the whole tag (frames cut off are left out). Each frame's
// text (Latin-1, UTF-16 with byte-order mark, UTF-16BE or UTF-8) is given as
// UTF-8, up to its first terminator. False when bytes do not start with a
// tag of a known version.
bool ParseId3v2(std::string_view bytes, Id3v2Text& text);

}  // namespace qh
