// From a request path to a file name under a folder: cleaning, decoding, and
// the refusal of anything that would climb out of the folder.
#pragma once

#include <string>
#include <string_view>

#include "server/http/reply.h"
#include "server/request_context.h"

namespace qh {

// Replaces '\' by '/', then shrinks "//", then deletes "../" and "./".
std::string CleanPath(std::string_view decoded_path);
// True when one '/'-separated segment is "..".
bool HasParentSegment(std::string_view path);
// Joins a folder and a path below it; empty text when the path, after one more
// decoding and cleaning, still holds a ".." segment.
std::string JoinInside(std::string_view folder, std::string_view sub_path);
// Decodes and cleans Path, and maps it to Document under DocDir (appending
// DefaultDoc to a folder). The document is decoded a second time as the
// mapping rules say; a result that would climb out of DocDir maps to no file.
void MapDocument(RequestContext& request);
// Opens the request's document for reading through ConfinedPath: inside its
// folder (document_root, else doc_dir; a document that a page put elsewhere,
// inside its own folder) under the folder's link policy. Empty with errno set
// when it cannot be opened or leads out.
FileHandle OpenDocumentFile(const RequestContext& request);

}  // namespace qh
