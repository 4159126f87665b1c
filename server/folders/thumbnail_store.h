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

namespace qh {

enum class StoreOutcome {
  kStored,   // the file now holds these bytes
  kPresent,  // a file of that name appeared meanwhile and was kept
  kFailed,   // the folder could not be written; nothing is left behind
};

StoreOutcome StoreThumbnailFile(const std::string& path, std::string_view jpeg);

}  // namespace qh
