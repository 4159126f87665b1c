// The optional HTTPS side of the web server: a second listener that speaks
// TLS with the owner's certificate (or a self-signed one made at first
// start), and the plain listener's move to it when the owner asks for one.
// The serverconf fields:
//   httpsport      the port to listen on; empty or 0: no HTTPS
//   httpscert      the certificate chain (PEM); empty: the self-signed one
//   httpskey       its private key (PEM); empty: the certificate file's own
//   httpsredirect  "yes": plain requests from other machines get a 301 to https
#pragma once

#include <asio.hpp>
#include <string>

#include "server/http/listener.h"
#include "server/http/tls_context.h"
#include "server/settings/settings.h"

namespace qh {

// The certificate and key files the settings name.
struct TlsFiles {
  std::string cert, key;
  bool self_signed = false;  // made by us when missing
};
TlsFiles TlsFilesOf(const Settings& settings);

class HttpsService {
 public:
  HttpsService(asio::io_context& io, HttpHandler& handler, HttpLimits limits, HttpListener& plain);

  // Listens when the settings ask for HTTPS; the port, or 0. Every failure is
  // logged and leaves the plain server running.
  unsigned short Start(const Settings& settings);
  // After a reload of the settings: reads the certificate and key again (a
  // pair that cannot be used leaves the one in use), moves to a changed port,
  // stops when HTTPS was turned off. Nothing happens before Start.
  void Reload(const Settings& settings);
  void Stop();

  HttpListener& listener() { return listener_; }
  unsigned short port() const { return listener_.Listening() ? listener_.BoundPort() : 0; }

 private:
  // The pair of the settings as a context, made first if it is the
  // self-signed one and missing; null (logged) when it cannot be used.
  TlsContext LoadPair(const Settings& settings);
  void Listen(const Settings& settings);
  void UpdateRedirect(const Settings& settings);

  HttpListener listener_;
  HttpListener& plain_;
  bool started_ = false;
  std::string address_, port_;  // what the listener was asked to bind
};

}  // namespace qh
