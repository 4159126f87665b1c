// The program folder and the path rules of stored values.
#pragma once

#include <string>
#include <string_view>

namespace qh {

// The program folder with a trailing '/': the folder of the running executable,
// unless SetProgramFolder chose another one.
const std::string& ProgramFolder();
void SetProgramFolder(std::string folder);

// A stored path such as "[app]\www": lower-cased, the first "[app]" replaced by
// the program folder, backslashes turned into '/', and runs of separators shrunk
// to one. Because the stored text is lower-cased, the result is resolved against
// the file system without regard to letter case (ResolveCase).
std::string ExpandAppPath(std::string_view stored);

// Turns every '\' into '/' and shrinks runs of '/' to one.
std::string NormalizeSeparators(std::string_view path);

// The path itself when it exists; otherwise each missing component is matched
// against its folder's entries without regard to ASCII letter case. Components
// that match nothing are kept as given, so the result names the same (missing) file.
std::string ResolveCase(const std::string& path);

// True when the path names an existing regular file (after ResolveCase).
bool FileExists(const std::string& path);
// True when the path names an existing folder (after ResolveCase).
bool FolderExists(const std::string& path);

// The extension of a file name with its dot ("" when there is none).
std::string ExtractFileExt(std::string_view name);
// The folder part of a path, with its trailing separator.
std::string ExtractFilePath(std::string_view path);
// The name part of a path.
std::string ExtractFileName(std::string_view path);

}  // namespace qh
