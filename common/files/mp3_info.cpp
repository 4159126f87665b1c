#include "common/files/mp3_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "common/files/id3v2_tag.h"
#include "common/support/utf8.h"

namespace qh {
namespace {

constexpr size_t kTagSize = 128;
constexpr uint8_t kOtherGenre = 12;

// The ID3v1 genres with the usual extension, 115 names ending in "Folklore" at 114.
// clang-format off
const std::array<std::string, kGenreCount> kGenres = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop",
    "Jazz", "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock",
    "Techno", "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack",
    "Euro-Techno", "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance",
    "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise",
    "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
    "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic",
    "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta",
    "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret",
    "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
    "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock",
    "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin",
    "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock",
    "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus",
    "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music",
    "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam",
    "Club", "Tango", "Folklore"};
// clang-format on

constexpr size_t kId3v2HeaderSize = 10;
// Text frames come first in practice; a tag longer than this (large cover
// pictures) is read only this far.
constexpr size_t kMaxHeadTagBytes = 256 * 1024;

// Exactly count bytes of fd from offset into out; false when fewer are there.
bool ReadBytes(int fd, int64_t offset, size_t count, std::string& out) {
  out.resize(count);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, out.data() + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A fixed-width tag field: up to its first NUL, without trailing blanks, as
// UTF-8 (the tag's text is Latin-1 by its standard).
std::string TagField(std::string_view tag, size_t offset, size_t length) {
  std::string_view field = tag.substr(offset, length);
  field = field.substr(0, field.find('\0'));
  size_t end = field.find_last_not_of(' ');
  return Latin1ToUtf8(field.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

}  // namespace

const std::string& GenreName(int genre_id) {
  return kGenres[genre_id >= 0 && genre_id < kGenreCount ? genre_id : kOtherGenre];
}

const std::string& TMP3Info::Genre() const {
  return GenreName(genre_id_);
}

void TMP3Info::Clear() {
  artist_.clear();
  title_.clear();
  album_.clear();
  year_.clear();
  comment_.clear();
  genre_id_ = kOtherGenre;
  valid_ = false;
}

bool TMP3Info::ParseTag(std::string_view tag) {
  Clear();
  if (tag.size() < kTagSize || tag.substr(0, 3) != "TAG") return false;
  title_ = TagField(tag, 3, 30);
  artist_ = TagField(tag, 33, 30);
  album_ = TagField(tag, 63, 30);
  year_ = TagField(tag, 93, 4);
  comment_ = TagField(tag, 97, 30);
  uint8_t genre = static_cast<uint8_t>(tag[127]);
  genre_id_ = genre < kGenreCount ? genre : kOtherGenre;
  valid_ = true;
  return true;
}

bool TMP3Info::ReadTail(int fd, int64_t size) {
  Clear();
  if (size < static_cast<int64_t>(kTagSize)) return false;
  std::string tail;
  if (!ReadBytes(fd, size - static_cast<int64_t>(kTagSize), kTagSize, tail)) return false;
  if (!ParseTag(tail)) ReadHeadTag(fd, size);
  return true;
}

// A file without the tag at its end may carry an ID3v2 tag at its start.
void TMP3Info::ReadHeadTag(int fd, int64_t size) {
  std::string head;
  if (!ReadBytes(fd, 0, kId3v2HeaderSize, head)) return;
  const size_t length = Id3v2TagLength(head);
  if (length == 0) return;
  const size_t wanted = std::min({length, kMaxHeadTagBytes, static_cast<size_t>(size)});
  if (!ReadBytes(fd, 0, wanted, head)) return;
  Id3v2Text text;
  if (!ParseId3v2(head, text)) return;
  title_ = std::move(text.title);
  artist_ = std::move(text.artist);
  album_ = std::move(text.album);
  valid_ = true;
}

bool TMP3Info::SetFilename(const std::string& filename) {
  filename_ = filename;
  Clear();
  int fd = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadTail(fd, st.st_size);
  ::close(fd);
  return ok;
}

bool TMP3Info::ReadAt(int folder_fd, const char* name, int64_t size) {
  filename_ = name;
  Clear();
  // Non-blocking so that a FIFO with a music name cannot stall the scan.
  int fd = ::openat(folder_fd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bool ok = ReadTail(fd, size);
  ::close(fd);
  return ok;
}

}  // namespace qh
