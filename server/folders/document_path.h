// From a request path to a file name under a folder: cleaning, decoding, and
// the refusal of anything that would climb out of the folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/folders/visitor_files.h"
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
// Whether the request's document stays inside its folder (its root)
// under the folder's link policy. The document is opened
// beneath the folder to tell (held open since the last load, where it is a
// published folder or the site root), and kept in request.opened_document
// for its file answer: the open is the check, with nothing between them. A
// document that is missing stays inside: the folders above it were walked
// confined. One written outside its folder is judged by ResolvesInside.
bool OpenDocumentInside(RequestContext& request);
// Opens the request's document for reading through ConfinedPath: inside its
// folder (its root; a document that a page put elsewhere,
// inside its own folder) under the folder's link policy. Empty with errno set
// when it cannot be opened or leads out. Takes the file OpenDocumentInside
// kept when the document is still the one it opened.
FileHandle OpenDocumentFile(RequestContext& request);
// The document as a file reply (FileReplyFor), marked inert when a visitor
// could have put it there (uploads.Holds), or nothing.
std::optional<Reply> DocumentFileReply(RequestContext& request, const UploadRoots& uploads);

}  // namespace qh
