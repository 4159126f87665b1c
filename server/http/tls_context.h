// The TLS side of the HTTP listener: a server context made from a certificate
// chain and its private key, both PEM files.
#pragma once

#include <asio.hpp>
#include <asio/ssl.hpp>
#include <memory>
#include <string>

namespace qh {

using TlsContext = std::shared_ptr<asio::ssl::context>;

// A server context for TLS 1.2 and later, with the chain of cert_file and the
// key of key_file. Null when either cannot be read or they do not belong
// together; why then says which and what OpenSSL found (never the key itself).
TlsContext MakeTlsContext(const std::string& cert_file, const std::string& key_file,
                          std::string* why);

// The SHA-256 fingerprint of the context's certificate, as colon-separated hex.
std::string CertificateFingerprint(const TlsContext& context);

}  // namespace qh
