#include "common/image/thumbnail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/files/app_path.h"
#include "common/image/bmp_decoder.h"
#include "common/image/exif_orientation.h"
#include "common/image/gif_decoder.h"
#include "common/image/heif_decoder.h"
#include "common/image/image_orientation.h"
#include "common/image/image_resample.h"
#include "common/image/jpeg_codec.h"
#include "common/image/video_frame.h"
#include "common/image/webp_decoder.h"
#include "common/records/records.h"

namespace qh {
namespace {

constexpr int kThumbnailQuality = 50;
// No picture of a home collection comes near this; larger files are not read.
constexpr int64_t kMaxPictureFileSize = int64_t{256} << 20;

enum class PictureKind { kUnknown, kJpeg, kGif, kBmp, kIco, kHeif, kWebp, kVideo };

// By extension alone, as the pages name the pictures.
PictureKind KindOf(const std::string& path) {
  const std::string ext = AsciiLower(ExtractFileExt(path));
  if (ext == ".jpg" || ext == ".jpeg") return PictureKind::kJpeg;
  if (ext == ".gif") return PictureKind::kGif;
  if (ext == ".bmp") return PictureKind::kBmp;
  if (ext == ".ico") return PictureKind::kIco;
  if (ext == ".heic" || ext == ".heif" || ext == ".avif") return PictureKind::kHeif;
  if (ext == ".webp") return PictureKind::kWebp;
  if (IsVideoName(path)) return PictureKind::kVideo;
  return PictureKind::kUnknown;
}

bool ReadPictureFile(const std::string& path, std::string& bytes) {
  // Non-blocking open: a FIFO named like a picture must not hang the server.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxPictureFileSize;
  if (ok) bytes.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;  // the file shrank or cannot be read
    else
      done += static_cast<size_t>(n);
  }
  ::close(fd);
  return ok;
}

struct Size {
  int width = 0;
  int height = 0;
};

// The wanted width, the height from the aspect ratio (product first, quotient
// truncated), and never more than the source has.
bool TargetSize(int source_width, int source_height, int width, int height, Size& size) {
  if (source_width <= 0 || source_height <= 0) return false;
  const int64_t h = height == -1 ? int64_t{width} * source_height / source_width : height;
  if (source_width < width || source_height < h) {
    size = {source_width, source_height};
  } else {
    size = {width, static_cast<int>(h)};
  }
  return size.width > 0 && size.height > 0;
}

bool DecodeWhole(PictureKind kind, std::string_view bytes, RgbImage& picture) {
  switch (kind) {
    case PictureKind::kGif:
      return DecodeGifFirstFrame(bytes, picture);
    case PictureKind::kBmp:
      return DecodeBmp(bytes, picture);
    case PictureKind::kIco:
      return DecodeIco(bytes, picture);
    case PictureKind::kHeif:
      return DecodeHeif(bytes, picture);
    case PictureKind::kWebp:
      if (!DecodeWebp(bytes, picture)) return false;
      ApplyOrientation(picture, ReadWebpOrientation(bytes));
      return true;
    default:
      return false;
  }
}

// A JPEG stands upright as its Exif orientation says before it is scaled;
// the wanted width is that of the upright picture.
bool LoadUprightJpeg(std::string_view bytes, int width, int height, RgbImage& picture, Size& size) {
  int stored_width = 0, stored_height = 0;
  if (!ReadJpegSize(bytes, stored_width, stored_height)) return false;
  const int orientation = ReadExifOrientation(bytes);
  const bool swapped = SwapsSides(orientation);
  if (swapped) std::swap(stored_width, stored_height);
  if (!TargetSize(stored_width, stored_height, width, height, size)) return false;
  const Size stored = swapped ? Size{size.height, size.width} : size;
  if (!DecodeJpegAtLeast(bytes, stored.width, stored.height, picture)) return false;
  ApplyOrientation(picture, orientation);
  return true;
}

// Decodes the picture no larger than needed and tells the thumbnail's size.
bool LoadPicture(PictureKind kind, std::string_view bytes, int width, int height, RgbImage& picture,
                 Size& size) {
  if (kind != PictureKind::kJpeg) {
    return DecodeWhole(kind, bytes, picture) &&
           TargetSize(picture.width, picture.height, width, height, size);
  }
  return LoadUprightJpeg(bytes, width, height, picture, size);
}

bool EncodeThumbnail(const RgbImage& picture, Size size, std::string& target) {
  if (picture.width == size.width && picture.height == size.height)
    return EncodeJpeg(picture, kThumbnailQuality, target);
  RgbImage scaled;
  return ResampleArea(picture, size.width, size.height, scaled) &&
         EncodeJpeg(scaled, kThumbnailQuality, target);
}

// source's extension names the kind; the bytes are read through read_from.
bool MakeThumbnailOrFail(std::string& target, const std::string& source, const std::string& read_from,
                         int width, int height, bool videos) {
  if (width <= 0 || (height <= 0 && height != -1)) return false;
  const PictureKind kind = KindOf(source);
  RgbImage picture;
  Size size;
  if (kind == PictureKind::kVideo) {
    // A video is read a piece at a time, never whole.
    return videos && DecodeVideoFrame(read_from, picture) &&
           TargetSize(picture.width, picture.height, width, height, size) &&
           EncodeThumbnail(picture, size, target);
  }
  if (kind == PictureKind::kUnknown) return false;
  std::string bytes;
  return ReadPictureFile(read_from, bytes) && LoadPicture(kind, bytes, width, height, picture, size) &&
         EncodeThumbnail(picture, size, target);
}

bool MakeGuarded(std::string& target, const std::string& source, const std::string& read_from, int width,
                 int height, bool videos) {
  try {
    return MakeThumbnailOrFail(target, source, read_from, width, height, videos);
  } catch (...) {  // out of memory on a huge picture: no thumbnail, the server goes on
    return false;
  }
}

}  // namespace

bool MakeThumbnail(std::string& target, const std::string& source, int width, int height) {
  return MakeGuarded(target, source, source, width, height, false);
}

bool MakeMediaThumbnail(std::string& target, const std::string& source, int width,
                        const std::string& read_from) {
  return MakeGuarded(target, source, read_from.empty() ? source : read_from, width, -1, true);
}

bool IsThumbnailSource(const std::string& source) { return KindOf(source) != PictureKind::kUnknown; }

bool IsVideoName(std::string_view name) {
  const std::string ext = AsciiLower(ExtractFileExt(name));
  return ext == ".mp4" || ext == ".mov" || ext == ".m4v" || ext == ".webm";
}

bool BrowsersShow(std::string_view name) {
  const std::string ext = AsciiLower(ExtractFileExt(name));
  return ext != ".heic" && ext != ".heif";
}

int ThumbnailWidthFor(std::string_view file_name, bool lower_case) {
  if (file_name.size() < 8) return 0;
  std::string suffix(file_name.substr(file_name.size() - 8));
  if (lower_case) suffix = AsciiLower(suffix);
  if (suffix == ".xix.jpg") return 100;
  if (suffix == ".x32.jpg") return 300;
  if (suffix == ".x64.jpg") return 600;
  return 0;
}

}  // namespace qh
