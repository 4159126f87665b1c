// Reading a request: the request line, the header lines, the credentials, and
// the cleaning and mapping of the path to a document file.
#pragma once

#include <string>
#include <string_view>

#include "server/http/request.h"

namespace qh {

// Clears the request and reads method, path, query and version.
void ReadRequestLine(THttpConnection& request, std::string_view line);
// Stores one non-empty header line.
void ReadHeaderLine(THttpConnection& request, std::string_view line);
// Decodes Base64, skipping characters outside the alphabet.
std::string DecodeBase64(std::string_view text);
// Replaces '\' by '/', then shrinks "//", then deletes "../" and "./".
std::string CleanPath(std::string_view decoded_path);
// Decodes and cleans Path, and maps it to Document under DocDir (appending
// DefaultDoc to a folder). The document is decoded a second time as the
// mapping rules say; a result that would climb out of DocDir maps to no file.
void MapDocument(THttpConnection& request);
// Joins a folder and a path below it; empty text when the path, after one more
// decoding and cleaning, still holds a ".." segment.
std::string JoinInside(std::string_view folder, std::string_view sub_path);

}  // namespace qh
