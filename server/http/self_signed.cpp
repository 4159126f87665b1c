/*
 * Makes a self-signed TLS certificate and its key when the configured pair is missing.
 * MakeSelfSignedPair generates a P-256 key, builds a version 3 certificate for the names from
 * SelfSignedNames, turns both into PEM text, then writes the key file and after it the certificate
 * file. Each OpenSSL object is held by a unique_ptr whose deleter is the library's own free
 * function, so every return path releases it.
 */
#include "server/http/self_signed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <asio/ip/address.hpp>
#include <cctype>
#include <memory>

#include "common/records/record_file.h"

namespace qh {

namespace {

template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Freer<X509, X509_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION, X509_EXTENSION_free>>;
using BioPtr = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using BnPtr = std::unique_ptr<BIGNUM, Freer<BIGNUM, BN_free>>;

// Letters, digits, dots and hyphens only: the names are joined into one
// extension text, where a comma or colon would add entries of its own.
bool PlainHostName(const std::string& name) {
  // 253 is the longest a DNS name may be; a name starting with a dot or hyphen is refused as well.
  if (name.empty() || name.size() > 253 || name.front() == '.' || name.front() == '-') return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return false;
  return true;
}

bool IsAddress(const std::string& name) {
  asio::error_code ec;
  asio::ip::make_address(name, ec);
  // Any text asio reads as an IPv4 or IPv6 address becomes an IP entry; the rest become DNS
  // entries.
  return !ec;
}

std::string SubjectAltNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ",";
    text += (IsAddress(name) ? "IP:" : "DNS:") + name;
  }
  return text;
}

bool AddExtension(X509* cert, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is both issuer and subject here, as it signs itself; the "hash" key identifier
  // is computed from the public key, so the key is set before this runs.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

bool SetRandomSerial(X509* cert) {
  BnPtr serial(BN_new());
  // 127 bits: positive, and unique enough that no two of our certificates share one.
  if (!serial || BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1) return false;
  return BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) != nullptr;
}

CertPtr MakeCertificate(EVP_PKEY* key, const std::vector<std::string>& names) {
  CertPtr cert(X509_new());
  // Version value 2 means an X.509 version 3 certificate, which the extensions below need.
  if (!cert || X509_set_version(cert.get(), 2) != 1 || !SetRandomSerial(cert.get())) return nullptr;
  // Valid from an hour ago, so a client whose clock runs up to an hour behind still accepts it,
  // until 3650 days from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_time_adj_ex(X509_getm_notAfter(cert.get()), 3650, 0, nullptr);
  X509_NAME* subject = X509_get_subject_name(cert.get());
  // The fourth name when there is one, which SelfSignedNames fills with the host name or first
  // extra name; otherwise the first name, so names must not be empty.
  const std::string common_name = names.size() > 3 ? names[3] : names.front();
  X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Quillhaven"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
  X509_set_issuer_name(cert.get(), subject);
  X509_set_pubkey(cert.get(), key);
  if (!AddExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !AddExtension(cert.get(), NID_ext_key_usage, "serverAuth") ||
      !AddExtension(cert.get(), NID_subject_key_identifier, "hash") ||
      !AddExtension(cert.get(), NID_subject_alt_name, SubjectAltNames(names)))
    return nullptr;
  if (X509_sign(cert.get(), key, EVP_sha256()) <= 0) return nullptr;
  return cert;
}

std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  // The data points into the BIO's memory, so it is copied out before the BIO is freed.
  return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

std::string KeyPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // No cipher is given, so the key is written unencrypted; its file gets mode 0600.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return {};
  return BioText(bio.get());
}

std::string CertPem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return {};
  return BioText(bio.get());
}

// The key file exists with mode 0600 before its bytes are written: the atomic
// save keeps the mode of the file it replaces.
bool WriteKeyFile(const std::string& path, const std::string& pem) {
  // O_NOFOLLOW refuses a symbolic link at the path; the open mode applies only on creation, so
  // fchmod sets 0600 on a file that already existed with another mode.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool private_mode = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  return private_mode && WriteFileAtomically(path, pem);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::vector<std::string> SelfSignedNames(const std::vector<std::string>& extra) {
  std::vector<std::string> names = {"localhost", "127.0.0.1", "::1"};
  char host[256] = {};
  // Reading one byte less than the zeroed buffer leaves a terminating NUL even when the name is
  // cut.
  if (::gethostname(host, sizeof host - 1) == 0 && PlainHostName(host) && std::string(host) != "localhost")
    names.emplace_back(host);
  for (const std::string& name : extra)
    if (PlainHostName(name) && std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  return names;
}

bool MakeSelfSignedPair(const std::string& cert_file, const std::string& key_file,
                        const std::vector<std::string>& names, std::string* why) {
  KeyPtr key(EVP_EC_gen("P-256"));
  CertPtr cert = key ? MakeCertificate(key.get(), names) : nullptr;
  const std::string key_pem = key ? KeyPem(key.get()) : std::string();
  const std::string cert_pem = cert ? CertPem(cert.get()) : std::string();
  // A failed key leaves the certificate unmade and both texts empty, so one message covers a
  // failure to build either.
  if (key_pem.empty() || cert_pem.empty()) {
    if (why) *why = "cannot make a self-signed certificate";
    return false;
  }
  if (!WriteKeyFile(key_file, key_pem)) {
    if (why) *why = "cannot write " + key_file;
    return false;
  }
  if (!WriteFileAtomically(cert_file, cert_pem)) {
    if (why) *why = "cannot write " + cert_file;
    return false;
  }
  return true;
}

bool EnsureSelfSignedPair(const std::string& cert_file, const std::string& key_file,
                          const std::vector<std::string>& names, std::string* why) {
  // Only regular files count; if either is missing, both are made anew, replacing the one still
  // there.
  if (Exists(cert_file) && Exists(key_file)) return true;
  return MakeSelfSignedPair(cert_file, key_file, names, why);
}

}  // namespace qh
