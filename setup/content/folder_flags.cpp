/*
 * Turns a folder's entry names into folder flags. LowerExtension takes the lower-cased extension,
 * the lists decide each entry's class, and ClassifyEntries counts pictures, videos, music and
 * files, then sets the "mostly" and "all" flags from the counts.
 */
#include "setup/content/folder_flags.h"

#include <algorithm>
#include <array>

#include "common/records/records.h"

namespace qh {

namespace {

// Lists of whole extensions, each with its dot. ".jpe" (a short form of JPEG)
// is a picture like ".jpeg".
constexpr std::array kKnown{".wav",  ".ra",  ".mp3", ".aiff", ".wma",  ".au",   ".htm",
                            ".html", ".htt", ".eml", ".bmp",  ".jpg",  ".jpeg", ".gif",
                            ".ico",  ".jpe", ".avi", ".rm",   ".vid",  ".wmv",  ".ram",
                            ".mov",  ".qt",  ".mpg", ".mpeg", ".movie"};
constexpr std::array kPictures{".bmp", ".jpg", ".jpeg", ".jpe", ".gif", ".ico"};
constexpr std::array kVideos{".avi", ".rm", ".vid", ".wmv",  ".ram",
                             ".mov", ".qt", ".mpg", ".mpeg", ".movie"};
constexpr std::array kWebPages{".htm", ".html", ".htt"};
constexpr std::array kMusic{".wav", ".ra", ".mp3", ".aiff", ".wma", ".au"};
constexpr std::array kIndexNames{"index.htm", "index.html", "default.htm", "default.html"};

template <size_t N>
bool InList(const std::array<const char*, N>& list, std::string_view lower) {
  // An empty extension never matches, so names without a '.' fall in no class.
  if (lower.empty()) return false;
  return std::any_of(list.begin(), list.end(), [&](const char* item) { return lower == item; });
}

// True when count of a class makes the files "mostly" that class.
bool Mostly(int count, int files) {
  // With 10 files, 9 pictures give 90 > 90, false, and 10 give 100 > 90, true; with 20 files, 19
  // are enough. A single picture is never enough.
  return count >= 2 && count * 10 > files * 9;
}

}  // namespace

std::string LowerExtension(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return AsciiLower(name.substr(dot));
}

bool IsKnownExtension(std::string_view e) {
  return InList(kKnown, e);
}
bool IsPictureExtension(std::string_view e) {
  return InList(kPictures, e);
}
bool IsVideoExtension(std::string_view e) {
  return InList(kVideos, e);
}
bool IsWebPageExtension(std::string_view e) {
  return InList(kWebPages, e);
}
bool IsMusicExtension(std::string_view e) {
  return InList(kMusic, e);
}
bool IsIndexPageName(std::string_view name) {
  // Unlike the extension tests, this lower-cases the whole name itself.
  return InList(kIndexNames, AsciiLower(name));
}

unsigned ClassifyEntries(const std::vector<FolderEntry>& entries) {
  unsigned flags = 0;
  int files = 0, pictures = 0, videos = 0, music = 0;
  for (const FolderEntry& entry : entries) {
    if (!entry.is_folder) ++files;
    const std::string ext = LowerExtension(entry.name);
    // Files with an unknown extension still count among the files; folders go on to the chain
    // whatever their names, so a folder named "a.jpg" counts as a picture.
    if (!entry.is_folder && !IsKnownExtension(ext)) continue;
    if (IsPictureExtension(ext))
      ++pictures;
    else if (IsVideoExtension(ext))
      ++videos;
    else if (IsIndexPageName(entry.name))
      flags |= HasIndexPage;
    else if (IsWebPageExtension(ext))
      flags |= HasWebPage;
    else if (IsMusicExtension(ext))
      ++music;
    else if (entry.is_folder)
      flags |= HasSubfolder;
    else
      flags |= HasOtherFile;
  }
  if (files > 0) {
    if (Mostly(pictures, files)) flags |= MostlyPictures;
    if (Mostly(music, files)) flags |= MostlyMusic;
    // Folders do not count as files, so a folder may hold sub-folders and still be all video.
    if (videos >= 2 && videos == files) flags |= AllVideo;
  }
  return flags;
}

}  // namespace qh
