// Thumbnails: small JPEG copies of pictures, made when a page asks for a
// derived name such as beach.jpg.xix.jpg.
#pragma once

#include <string>
#include <string_view>

namespace qh {

// Appends a JPEG (quality 50, baseline, 24-bit colour) of the picture at source
// to target, width pixels wide; height -1 keeps the aspect ratio (height =
// width * source height / source width, truncated). A source smaller than the
// wanted size keeps its own size. Pictures are chosen by extension: .jpg and
// .jpeg, .gif (first frame), .bmp, .ico, .heic, .heif, .avif, .webp. JPEG and
// WebP pictures are turned upright by their Exif orientation, HEIF and AVIF by
// their own. False when anything failed; target is then unchanged.
bool MakeThumbnail(std::string& target, const std::string& source, int width, int height = -1);

// MakeThumbnail, and for a video (IsVideoName) a frame about one second in
// (DecodeVideoFrame, bounded in time and memory). Only the server's thumbnail
// pool calls it: a video is never decoded on a thread that answers requests.
// The bytes are read through read_from when it is given (a file already
// opened, as /proc/self/fd/N); source's extension names the kind either way.
bool MakeMediaThumbnail(std::string& target, const std::string& source, int width,
                        const std::string& read_from = {});

// True when source's extension names a picture or video that MakeMediaThumbnail reads.
bool IsThumbnailSource(const std::string& source);

// True for the video names whose thumbnails are a frame: .mp4, .mov, .m4v,
// .webm, in any letter case.
bool IsVideoName(std::string_view name);

// False for the pictures that browsers do not show (.heic, .heif): pages link
// to a JPEG made of them instead.
bool BrowsersShow(std::string_view name);

// The thumbnail width a derived file name asks for: 100 for ".xix.jpg", 300
// for ".x32.jpg", 600 for ".x64.jpg", 0 otherwise. The suffix is the last
// eight characters, lower-cased first when lower_case is true (the service)
// and compared exactly otherwise (the notes plug-in).
int ThumbnailWidthFor(std::string_view file_name, bool lower_case);

}  // namespace qh
