// The ID3v1 and ID3v2 tag readers, from memory and through a file whose stated
// size may be wrong (the folder scan passes the size it saw, which can change).
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "common/files/id3v2_tag.h"
#include "common/files/mp3_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  qh::TMP3Info info;
  info.ParseTag(bytes.size() > 128 ? bytes.substr(bytes.size() - 128) : bytes);
  (void)info.Genre();
  qh::Id3v2Text text;
  qh::ParseId3v2(bytes, text);

  static const int fd = ::memfd_create("mp3", 0);
  if (fd < 0 || size < 2) return 0;
  // The first two bytes lie about the size by up to +-32 KB.
  const int64_t skew = static_cast<int16_t>(data[0] | (data[1] << 8));
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data + 2, size - 2, 0) != static_cast<ssize_t>(size - 2))
    return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  info.ReadAt(AT_FDCWD, path.c_str(), static_cast<int64_t>(size - 2) + skew);
  (void)info.Title();
  return 0;
}
