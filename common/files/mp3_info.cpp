#include "common/files/mp3_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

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

// A fixed-width tag field: up to its first NUL, without trailing blanks.
std::string TagField(std::string_view tag, size_t offset, size_t length) {
  std::string_view field = tag.substr(offset, length);
  field = field.substr(0, field.find('\0'));
  size_t end = field.find_last_not_of(' ');
  return std::string(field.substr(0, end == std::string_view::npos ? 0 : end + 1));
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
  char tail[kTagSize];
  ssize_t n;
  do {
    n = ::pread(fd, tail, kTagSize, static_cast<off_t>(size - static_cast<int64_t>(kTagSize)));
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(kTagSize)) return false;
  ParseTag(std::string_view(tail, kTagSize));
  return true;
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
