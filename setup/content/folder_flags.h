// What a folder holds, judged from the names of its entries alone: the folder
// flags and the extension classes behind them. No file is ever opened.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qh {

// Folder flags (bit values kept stable: callers store and compare them).
enum FolderFlag : unsigned {
  HasIndexPage = 0x1,    // an entry is named index.htm, index.html, default.htm or default.html
  MostlyPictures = 0x2,  // at least 2 pictures, and pictures x 10 > files x 9
  MostlyMusic = 0x4,     // at least 2 music files, and music x 10 > files x 9
  AllVideo = 0x8,        // at least 2 videos, and every file is a video
  HasWebPage = 0x80,     // an entry has a web-page extension
  HasOtherFile = 0x400,  // a file with a known extension fits none of the classes
  HasSubfolder = 0x800,  // a sub-folder fits none of the classes
};

// One directory entry as the classification sees it.
struct FolderEntry {
  std::string name;
  bool is_folder = false;  // a directory, or a link that leads to one
  bool is_link = false;    // a symbolic link (never entered by the scan)
};

// The extension of a name from its last '.' on, ASCII-lower-cased; "" when the
// name has no '.'.
std::string LowerExtension(std::string_view name);

// The extension classes. Each list is a run of whole extensions; an extension
// belongs to a class only when it equals one of them (".h" is not ".htm").
bool IsKnownExtension(std::string_view lower_ext);
bool IsPictureExtension(std::string_view lower_ext);
bool IsVideoExtension(std::string_view lower_ext);
bool IsWebPageExtension(std::string_view lower_ext);
bool IsMusicExtension(std::string_view lower_ext);
// index.htm, index.html, default.htm or default.html, in any letter case.
bool IsIndexPageName(std::string_view name);

// The folder flags of a folder with these entries ("." and ".." left out).
// Each entry with a known extension, and each folder, is tested in this order
// and stops at the first class that fits: picture, video, index page, web page,
// music, sub-folder, other file. Every entry that is not a folder counts among
// the files, whatever its extension.
unsigned ClassifyEntries(const std::vector<FolderEntry>& entries);

}  // namespace qh
