#include "server/http/tls_context.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>

namespace qh {

namespace {

// TLS 1.2 suites: forward-secret key exchange and authenticated encryption
// only (no CBC suites with their padding-oracle history). TLS 1.3 suites are
// all of that kind, and OpenSSL's own list of them is kept.
constexpr const char* kTls12Suites =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

// The latest OpenSSL error in words, after the step that failed.
std::string Failure(const std::string& step, const asio::error_code& ec) {
  std::string text = step;
  if (ec) text += ": " + ec.message();
  ERR_clear_error();
  return text;
}

}  // namespace

TlsContext MakeTlsContext(const std::string& cert_file, const std::string& key_file,
                          std::string* why) {
  auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
  SSL_CTX* native = context->native_handle();
  asio::error_code ec;
  context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                           asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                           asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use,
                       ec);
  SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
  // Our order of suites wins over the client's, so the strongest shared one is used.
  SSL_CTX_set_options(native, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION |
                                  SSL_OP_CIPHER_SERVER_PREFERENCE);
  if (SSL_CTX_set_cipher_list(native, kTls12Suites) != 1) {
    if (why) *why = Failure("the TLS 1.2 cipher suites", {});
    return nullptr;
  }
  // Idle kept connections hold no read and write buffers.
  SSL_CTX_set_mode(native, SSL_MODE_RELEASE_BUFFERS);
  context->use_certificate_chain_file(cert_file, ec);
  if (ec) {
    if (why) *why = Failure("certificate " + cert_file, ec);
    return nullptr;
  }
  context->use_private_key_file(key_file, asio::ssl::context::pem, ec);
  if (ec && ERR_GET_REASON(static_cast<unsigned long>(ec.value())) == X509_R_KEY_VALUES_MISMATCH) {
    if (why) *why = Failure("the private key " + key_file + " does not belong to " + cert_file, {});
    return nullptr;
  }
  if (ec) {
    if (why) *why = Failure("private key " + key_file, ec);
    return nullptr;
  }
  if (SSL_CTX_check_private_key(native) != 1) {
    if (why) *why = Failure("the private key " + key_file + " does not belong to " + cert_file, {});
    return nullptr;
  }
  return context;
}

std::string CertificateFingerprint(const TlsContext& context) {
  if (!context) return {};
  X509* cert = SSL_CTX_get0_certificate(context->native_handle());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!cert || X509_digest(cert, EVP_sha256(), digest, &length) != 1) return {};
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, i ? ":%02X" : "%02X", digest[i]);
    text += hex;
  }
  return text;
}

}  // namespace qh
