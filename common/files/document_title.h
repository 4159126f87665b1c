// Document titles kept in a file's own metadata (the user.dublincore.title
// extended attribute), which the album pages show and edit.
#pragma once

#include <string>

namespace qh {

// The extended attribute that holds a file's title.
inline constexpr const char* kTitleAttribute = "user.dublincore.title";

// True when the file system holding path stores user extended attributes
// (the only place titles can live); false otherwise and on any error.
bool IsNtfsPath(const std::string& path);

// The title of path, or empty when it has none or it cannot be read.
std::string ReadDocumentTitle(const std::string& path);

// Sets the title of path; true on success. A file without write permission
// gets owner write permission for the moment of the change and its mode back
// afterwards, whether the change worked or not.
bool WriteDocumentTitle(const std::string& path, const std::string& title);

// Reads the named extended attribute of path into value, up to its first NUL
// byte; false when it is missing or unreadable.
bool ReadTextAttribute(const std::string& path, const char* name, std::string& value);

}  // namespace qh
