#include "server/monitor/name_service_client.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>

namespace qh {

namespace {

// libcurl and the libraries it brings (TLS, Kerberos, LDAP, SSH, ...) are
// about half of an idle server's memory, and most servers never ask a name
// service. So the library is opened the first time a request is made, not
// when the program starts, and stays open from then on.
struct Curl {
  CURLcode (*global_init)(long flags) = nullptr;
  CURL* (*easy_init)() = nullptr;
  CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...) = nullptr;
  CURLcode (*easy_perform)(CURL* curl) = nullptr;
  CURLcode (*easy_getinfo)(CURL* curl, CURLINFO info, ...) = nullptr;
  const char* (*easy_strerror)(CURLcode code) = nullptr;
  void (*easy_cleanup)(CURL* curl) = nullptr;
  bool loaded = false;
};

template <typename Function>
bool Resolve(void* library, const char* name, Function& out) {
  out = reinterpret_cast<Function>(::dlsym(library, name));
  return out != nullptr;
}

Curl OpenCurl() {
  Curl curl;
  void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return curl;
  curl.loaded = Resolve(library, "curl_global_init", curl.global_init) &&
                Resolve(library, "curl_easy_init", curl.easy_init) &&
                Resolve(library, "curl_easy_setopt", curl.easy_setopt) &&
                Resolve(library, "curl_easy_perform", curl.easy_perform) &&
                Resolve(library, "curl_easy_getinfo", curl.easy_getinfo) &&
                Resolve(library, "curl_easy_strerror", curl.easy_strerror) &&
                Resolve(library, "curl_easy_cleanup", curl.easy_cleanup) &&
                curl.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return curl;
}

// Opened and initialised once, by whichever thread asks first.
const Curl& LoadedCurl() {
  static const Curl curl = OpenCurl();
  return curl;
}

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

void SetOptions(const Curl& lib, CURL* curl, const std::string& url, std::chrono::milliseconds limit,
                Transfer& transfer) {
  lib.easy_setopt(curl, CURLOPT_URL, url.c_str());
  lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  lib.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Signals would reach other threads of the server.
  lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib.easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  lib.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limit.count()));
  lib.easy_setopt(curl, CURLOPT_USERAGENT, "Quillhaven address monitor");
  lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepBody);
  lib.easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  lib.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  lib.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckAbort);
  lib.easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
}

}  // namespace

FetchResult FetchNameService(const std::string& url, std::chrono::milliseconds limit,
                             const std::atomic<bool>* abort) {
  FetchResult result;
  const Curl& lib = LoadedCurl();
  if (!lib.loaded) {
    result.error = "cannot load the HTTP client library (libcurl.so.4)";
    return result;
  }
  std::unique_ptr<CURL, void (*)(CURL*)> curl(lib.easy_init(), lib.easy_cleanup);
  if (!curl) {
    result.error = "cannot create an HTTP client";
    return result;
  }
  Transfer transfer;
  transfer.abort = abort;
  SetOptions(lib, curl.get(), url, limit, transfer);
  CURLcode code = lib.easy_perform(curl.get());
  lib.easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.status);
  result.body = std::move(transfer.body);
  if (code != CURLE_OK) {
    result.error = lib.easy_strerror(code);
  } else if (result.status < 200 || result.status > 299) {
    result.error = "the name service answered status " + std::to_string(result.status);
  } else {
    result.ok = true;
  }
  return result;
}

}  // namespace qh
