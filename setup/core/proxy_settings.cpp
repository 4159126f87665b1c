/*
 * Finds the proxy for one protocol. When the user hive's ProxyEnable is "1", ProxyForProtocol cuts
 * that protocol's entry out of ProxyServer. Otherwise the <word>_proxy environment variable is
 * used. SetGenericProxy writes the same two values that Lookup reads.
 */
#include "setup/core/proxy_settings.h"

#include <cstdlib>

#include "common/records/records.h"
#include "platform/registry.h"

namespace qh::setup {

namespace {

constexpr char kProxyKey[] = "\\SOFTWARE\\Quillhaven\\Internet Settings\\";

std::string Environment(const std::string& name) {
  // The lower-case spelling is tried first; an unset or empty variable counts as missing, and an
  // empty string comes back when both are missing.
  for (const std::string& spelling : {AsciiLower(name), AsciiUpper(name)})
    if (const char* value = std::getenv(spelling.c_str()); value && *value) return value;
  return "";
}

}  // namespace

std::string ProxyForProtocol(bool enabled, const std::string& server_text, const std::string& word) {
  if (!enabled) return "";
  const size_t at = server_text.find(word + "=");
  if (at == std::string::npos) return server_text;
  const size_t start = at + word.size() + 1;
  const size_t end = server_text.find(';', start);
  // Example: "http=a:1;ftp=b:2" with "ftp" finds "ftp=" at 9, starts at 13, finds no ';' and
  // returns "b:2".
  return server_text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string DetectProxy::Lookup(const std::string& word) const {
  using platform::Hive;
  const bool enabled =
      platform::RegistryRead(Hive::CurrentUser, kProxyKey, "ProxyEnable").value_or("0") == "1";
  if (enabled)
    return ProxyForProtocol(
        true, platform::RegistryRead(Hive::CurrentUser, kProxyKey, "ProxyServer").value_or(""),
        word);
  // SOCKS has no socks_proxy variable of its own: it reads all_proxy.
  return Environment((word == "socks" ? std::string("all") : word) + "_proxy");
}

bool DetectProxy::SetGenericProxy(const std::string& text) {
  using platform::Hive;
  // ProxyServer is written only if ProxyEnable was, because && stops at the first failure.
  return platform::RegistryWrite(Hive::CurrentUser, kProxyKey, "ProxyEnable", text.empty() ? "0" : "1") &&
         platform::RegistryWrite(Hive::CurrentUser, kProxyKey, "ProxyServer", text);
}

}  // namespace qh::setup
