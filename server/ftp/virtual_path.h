// Virtual paths: the paths of the client's tree, written with '\', beginning
// with '\'; a folder's path also ends with '\' (\music\rock\).
#pragma once

#include <string>
#include <string_view>

namespace qh::ftp {

// Resolves "." and ".." and doubled separators, clamped at the root, keeping a
// closing '\': \music\..\..\etc gives \etc, \a\.\b\\ gives \a\b\. Normalising
// before any check means the check and the mapping see the same path, and no
// path that was checked can climb out of the folder it was checked against.
std::string NormalizeVirtualPath(std::string_view path);
// The path with a closing '\'.
std::string AsFolder(std::string_view path);
// The folder above a folder path: \music\rock\ gives \music\, \ stays \.
std::string ParentFolder(std::string_view folder);
// The path as replies show it: '/' for '\', without a closing '/' (except "/").
std::string DisplayPath(std::string_view path);
// A path in double quotes for a 257 answer, a quote inside doubled.
std::string QuotedPath(std::string_view display_path);
// The last name of a path (empty for a folder path).
std::string LastName(std::string_view path);

}  // namespace qh::ftp
