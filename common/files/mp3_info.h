// TMP3Info: the ID3v1 tag at the end of a music file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qh {

// The tag of one file: title, artist, album, year, comment and genre. Text fields
// end at their first NUL byte and lose their trailing blanks; the tag stores
// them in Latin-1, and they are given as UTF-8. A file with no tag at its end
// gives the title, artist and album of an ID3v2 tag at its start, if it has one.
class TMP3Info {
 public:
  TMP3Info() = default;

  // Reads the tag of the file at once. False when the file cannot be opened or is
  // shorter than a tag (128 bytes); a readable file without a tag gives true with
  // Valid() false and empty fields.
  bool SetFilename(const std::string& filename);
  // The same for a file named relative to an open folder whose size is known
  // already, so a folder scan pays one open and one read per file.
  bool ReadAt(int folder_fd, const char* name, int64_t size);
  // Takes the fields from the last 128 bytes of a file; false (and cleared
  // fields) when they do not start with "TAG".
  bool ParseTag(std::string_view last_128_bytes);

  const std::string& Filename() const { return filename_; }
  const std::string& Artist() const { return artist_; }
  const std::string& Title() const { return title_; }
  const std::string& Album() const { return album_; }
  const std::string& Year() const { return year_; }
  const std::string& Comment() const { return comment_; }
  // The name of GenreID in the genre list.
  const std::string& Genre() const;
  // The tag's genre number; 12 ("Other") past the list or without a tag.
  uint8_t GenreID() const { return genre_id_; }
  // True when the file ends in a tag (or, without one, starts with an ID3v2 tag).
  bool Valid() const { return valid_; }

 private:
  bool ReadTail(int fd, int64_t size);
  void ReadHeadTag(int fd, int64_t size);
  void Clear();

  std::string filename_;   // the file last read
  std::string artist_;     // tag bytes 33..62
  std::string title_;      // tag bytes 3..32
  std::string album_;      // tag bytes 63..92
  std::string year_;       // tag bytes 93..96
  std::string comment_;    // tag bytes 97..126, all 30 (no track number split off)
  uint8_t genre_id_ = 12;  // tag byte 127, or 12 when it is past the list
  bool valid_ = false;     // a tag was found
};

// The number of names in the genre list (0 to 114).
inline constexpr int kGenreCount = 115;
// The name of a genre number; "Other" for numbers past the list.
const std::string& GenreName(int genre_id);

}  // namespace qh
