// The file answer: a regular file opened for sending.
#pragma once

#include <optional>
#include <string>

#include "server/http/reply.h"

namespace qh {

// An opened file as a file reply: its content type from name (a plain-text
// file that begins as UTF-8 says so), size, and its time as Last-Modified
// unless force_download is set. Nothing for an empty handle or a file that is
// not regular; a 503 refusal for an empty handle whose open failed for want of
// descriptors or memory (errno as the open left it: the file may well exist).
// The file is opened by the caller, inside its folder (ConfinedPath::Open).
std::optional<Reply> FileReplyFor(FileHandle file, const std::string& name, bool force_download);

}  // namespace qh
