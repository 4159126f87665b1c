// A PUT's file while its body arrives: written to a temporary beside the
// target and renamed over it once whole. Owned by the connection reading the
// body, so a client that goes away leaves nothing behind.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "server/dav/dav_files.h"

namespace qh {

struct DavUpload {
  PartialFile file;
  bool existed = false;        // a file of that name was replaced
  std::uint64_t received = 0;  // body bytes written
  int error = 0;               // the errno of a failed write

  // Writes one piece; false stops the body.
  bool Take(std::string_view piece) {
    if (error) return false;
    if (!file.Write(piece)) {
      error = errno ? errno : EIO;
      return false;
    }
    received += piece.size();
    return true;
  }
};

}  // namespace qh
