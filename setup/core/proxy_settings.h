// The proxy that requests to the vendor are sent through, read from the
// desktop: a proxy chosen with SetGenericProxy (kept in the user hive), else
// the usual environment variables (http_proxy, https_proxy, ftp_proxy,
// all_proxy, gopher_proxy, in lower or upper case).
#pragma once

#include <string>

namespace qh::setup {

// The proxy for one protocol word ("http", "socks", "https", "ftp", "gopher")
// out of a proxy text: empty unless enabled; the address after "<word>=" up to
// the next ';' when the text names the word (compared with case), else the
// whole text.
std::string ProxyForProtocol(bool enabled, const std::string& server_text, const std::string& word);

class DetectProxy {
 public:
  std::string HTTPProxy() const { return Lookup("http"); }
  std::string SOCKSProxy() const { return Lookup("socks"); }
  std::string HTTPSProxy() const { return Lookup("https"); }
  std::string FTPProxy() const { return Lookup("ftp"); }
  std::string GopherProxy() const { return Lookup("gopher"); }

  // Chooses one proxy text for every protocol (empty text turns it off).
  static bool SetGenericProxy(const std::string& text);

 private:
  std::string Lookup(const std::string& word) const;
};

}  // namespace qh::setup
