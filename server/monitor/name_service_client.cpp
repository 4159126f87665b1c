#include "server/monitor/name_service_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace qh {

namespace {

// The name service answers a short text; anything longer is not its answer.
constexpr size_t kMaxBody = 64 * 1024;

struct Transfer {
  std::string body;
  const std::atomic<bool>* abort = nullptr;
};

size_t KeepBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t bytes = size * count;
  if (transfer->body.size() + bytes > kMaxBody) return 0;  // ends the transfer
  transfer->body.append(data, bytes);
  return bytes;
}

int CheckAbort(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  return transfer->abort != nullptr && transfer->abort->load() ? 1 : 0;
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void SetOptions(CURL* curl, const std::string& url, std::chrono::milliseconds limit,
                Transfer& transfer) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Signals would reach other threads of the server.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limit.count()));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Quillhaven address monitor");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckAbort);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
}

}  // namespace

FetchResult FetchNameService(const std::string& url, std::chrono::milliseconds limit,
                             const std::atomic<bool>* abort) {
  InitCurlOnce();
  FetchResult result;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    result.error = "cannot create an HTTP client";
    return result;
  }
  Transfer transfer;
  transfer.abort = abort;
  SetOptions(curl.get(), url, limit, transfer);
  CURLcode code = curl_easy_perform(curl.get());
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.status);
  result.body = std::move(transfer.body);
  if (code != CURLE_OK) {
    result.error = curl_easy_strerror(code);
  } else if (result.status < 200 || result.status > 299) {
    result.error = "the name service answered status " + std::to_string(result.status);
  } else {
    result.ok = true;
  }
  return result;
}

}  // namespace qh
