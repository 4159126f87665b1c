// The file answer: a regular file opened for sending.
#pragma once

#include <optional>
#include <string>

#include "server/http/reply.h"

namespace qh {

// Opens the regular file at path (its letter case resolved) as a file reply:
// its content type (a plain-text file that begins as UTF-8 says so), size, and
// its time as Last-Modified unless force_download is set. Nothing when the
// file cannot be opened or is not a regular file; a 503 refusal when it cannot
// be opened for want of descriptors or memory (the file may well exist).
std::optional<Reply> OpenFileReply(const std::string& path, bool force_download);

}  // namespace qh
