// Storing a made 100-pixel thumbnail under its name beside the picture.
//
// Requests read the stored file as an ordinary file the moment its name
// exists, so the name must never show a file that is still being written:
// the bytes go to a file without a name (or, where the file system has no
// such files, to a temporary name that album pages never list) and are given
// the real name only once they are whole and on the disk.
#pragma once

#include <string>
#include <string_view>

#include "server/folders/confined_path.h"

namespace qh {

// The width and the name ending of the thumbnail kept on disk beside its picture.
constexpr int kStoredThumbnailWidth = 100;
constexpr std::string_view kStoredThumbnailSuffix = ".xix.jpg";

enum class StoreOutcome {
  kStored,   // the file now holds these bytes
  kPresent,  // a file of that name appeared meanwhile and was kept
  kFailed,   // the folder could not be written; nothing is left behind
};

StoreOutcome StoreThumbnailFile(const std::string& path, std::string_view jpeg);

// Thumbnails are named after their picture with its own letter case
// ("Case.jpg.xix.jpg"), so that "Case.jpg" and "case.jpg" have one each.
// Earlier versions stored the name lower-cased; such a file still serves the
// picture when no other file of its folder has a name that differs from the
// picture's only in case.
//
// The thumbnail file at path (a picture's name plus a thumbnail ending, below
// root) as found on the disk under that rule, other spellings looked for
// inside root only (SpellingOnDisk); empty when there is none to use.
std::string FindThumbnailFile(const std::string& root, const std::string& path, LinkPolicy links);
// True when the folder of picture holds another name that differs from the
// picture's only in letter case; the picture itself must exist with its case.
bool HasCaseTwin(const std::string& picture);

}  // namespace qh
