// A whole upload given its name in the folder. It never replaces a file
// unless the upload asked to and the user may delete there; otherwise a name
// that is taken becomes "name (2).ext", "name (3).ext" and so on. Each try is
// one rename that fails when the name exists (RENAME_NOREPLACE), so two
// uploads of the same name at once never overwrite each other.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qh {

// True when name may become a file of a folder: UTF-8, not hidden (a leading
// '.'), plain (no '/', '\', NUL or control byte), not a thumbnail's name,
// at most 255 bytes.
bool IsUploadName(std::string_view name);

// The n-th name tried for name: itself for 1, "stem (n).ext" after.
std::string NumberedName(std::string_view name, int n);

// Renames partial (in the folder held open as folder_fd) to name, or to the
// first free numbered name; the name taken, or nullopt with errno set.
std::optional<std::string> PlaceUpload(int folder_fd, const std::string& partial, const std::string& name,
                                       bool replace);

}  // namespace qh
