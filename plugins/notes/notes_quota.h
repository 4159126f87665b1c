// How much of the disk uploads to the board may take: a bound per signed-in
// user and one for everyone together. Each stored upload is entered in
// msg/_uploads.txt with the user who sent it; an upload counts with its size
// on disk for as long as its file exists, so a deleted one frees its room.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qh::notes {

// The bytes of the uploads still stored: the user's (names compared without
// ASCII case) and everyone's.
struct UploadUse {
  int64_t user = 0;
  int64_t total = 0;
};
UploadUse MeasureUploads(const std::string& program_folder, std::string_view user);

// Enters a stored upload as the user's; file is "<folder>/<name>" under msg/.
// Entries whose files are gone are dropped on the way. Throws when the entry
// cannot be saved.
void RecordUpload(const std::string& program_folder, std::string_view user, const std::string& file);

}  // namespace qh::notes
