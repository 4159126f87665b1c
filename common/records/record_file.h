// Reading and writing record files.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "common/records/records.h"

namespace qh {

// Splits file text into record lines: a line ends at CR LF, a lone CR or a lone
// LF; the last line needs no end. A NUL byte is read as an ordinary character:
// ending the text there would lose every later record at the next save.
RecordTable SplitRecordLines(std::string_view text);

// Reads the whole file into the table, replacing its lines. Returns false on any
// failure and leaves the table as it was. The path is resolved without regard to
// letter case when its exact spelling does not exist.
bool LoadRecordList(const std::string& path, RecordTable& table);

// Writes every line followed by CR LF. The file is replaced atomically
// (temporary file, fsync, rename), so readers see the old or the new file whole.
// Returns false when the file could not be written; the table is not touched.
bool SaveRecordList(const std::string& path, const RecordTable& table);

// What the temporary files of WriteFileAtomically have after the target's name
// (followed by six unique characters).
inline constexpr std::string_view kTemporarySuffix = ".qhsave.";

// Replaces a file's content atomically with the given bytes; false on failure.
// The bytes go to a uniquely named temporary file beside the target, which is
// synced, renamed over the target, and then the folder is synced. The file
// keeps the mode of the one it replaces unless a mode is given.
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         std::optional<mode_t> mode = std::nullopt);
// Deletes the temporary files that saves interrupted by a crash left in folder
// (they may hold password hashes).
void RemoveInterruptedSaves(const std::string& folder);

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes);
// Reads the whole regular file open on fd from its start, at explicit
// offsets (its file position, which others may share, is left alone); false
// (bytes unchanged) when it is no regular file or cannot be read.
bool ReadWholeDescriptor(int fd, std::string& bytes);

}  // namespace qh
