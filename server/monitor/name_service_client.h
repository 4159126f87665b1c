// One GET request to the name service over libcurl (opened on first use),
// bounded in time and size.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

namespace qh {

struct FetchResult {
  bool ok = false;    // a 2xx answer arrived whole
  long status = 0;    // the HTTP status, 0 when none arrived
  std::string body;   // the answer's body (cut at the size limit)
  std::string error;  // why it failed, for the log; never holds the address
};

// Sends GET url and waits at most `limit` for the whole answer. Only http and
// https are spoken and redirects are not followed. When `abort` becomes true the
// request ends within about a second.
FetchResult FetchNameService(const std::string& url, std::chrono::milliseconds limit,
                             const std::atomic<bool>* abort = nullptr);

}  // namespace qh
