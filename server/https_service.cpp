/*
 * Turns the serverconf fields into an HTTPS listener. TlsFilesOf picks the certificate files, and
 * LoadPair makes them into a TLS context, creating the self-signed pair first when it is needed.
 * Start and Reload hand that context to the listener and bind it. address_ and port_ hold what was
 * last asked for, so Reload can tell when the port has moved. UpdateRedirect points the plain
 * listener's redirect only at a port that is actually bound.
 */
#include "server/https_service.h"

#include <cstdio>

#include "common/files/app_path.h"
#include "server/http/self_signed.h"
#include "server/problem_log.h"

namespace qh {

namespace {

void Log(const std::string& line) { ReportProblem("https: " + line); }

std::string WantedPort(const Settings& settings) {
  const std::string port = settings.Server("httpsport");
  // An empty field and "0" both come out empty, which is the only sign that HTTPS is off.
  return port == "0" ? std::string() : port;
}

// A stored path: absolute, "[app]\..." or relative to the program folder.
std::string FilePath(const std::string& stored) {
  // Empty stays empty, which TlsFilesOf reads as no file given.
  if (stored.empty()) return {};
  if (stored.front() == '/' || stored.find("[app]") != std::string::npos ||
      stored.find("[APP]") != std::string::npos)
    return ExpandAppPath(stored);
  return ExpandAppPath("[app]" + stored);
}

// The dynamic host name, when one is configured.
std::vector<std::string> DynamicHostNames(const Settings& settings) {
  const std::string name = settings.Server("name");
  if (name.empty()) return {};
  return {name + "." + settings.region};
}

}  // namespace

TlsFiles TlsFilesOf(const Settings& settings) {
  TlsFiles files;
  files.cert = FilePath(settings.Server("httpscert"));
  files.key = FilePath(settings.Server("httpskey"));
  // Without a certificate the key field is ignored and both files come from the program folder's
  // settings/. A certificate with no key means its own file must hold the key as well.
  if (files.cert.empty()) {
    files.cert = ProgramFolder() + "settings/https.selfsigned.cert.pem";
    files.key = ProgramFolder() + "settings/https.selfsigned.key.pem";
    files.self_signed = true;
  } else if (files.key.empty()) {
    files.key = files.cert;
  }
  return files;
}

HttpsService::HttpsService(asio::io_context& io, HttpHandler& handler, HttpLimits limits,
                           HttpListener& plain)
    : listener_(io, handler, limits), plain_(plain) {}

TlsContext HttpsService::LoadPair(const Settings& settings) {
  const TlsFiles files = TlsFilesOf(settings);
  std::string why;
  if (files.self_signed &&
      !EnsureSelfSignedPair(files.cert, files.key, SelfSignedNames(DynamicHostNames(settings)), &why)) {
    Log(why);
    return nullptr;
  }
  TlsContext context = MakeTlsContext(files.cert, files.key, &why);
  if (!context) Log(why);
  return context;
}

unsigned short HttpsService::Start(const Settings& settings) {
  // This is set before the port check, so a later Reload can turn HTTPS on even when it was off at
  // start.
  started_ = true;
  if (WantedPort(settings).empty()) return 0;
  TlsContext context = LoadPair(settings);
  if (!context) {
    Log("not serving HTTPS");
    return 0;
  }
  listener_.SetTls(std::move(context));
  Listen(settings);
  return port();
}

void HttpsService::Listen(const Settings& settings) {
  // The address and port are recorded before the bind. A failed bind therefore still counts as
  // asked for, and a later Reload retries it through !Listening().
  address_ = settings.Server("bindip", "0.0.0.0");
  port_ = WantedPort(settings);
  if (!listener_.Listen(address_, port_)) {
    Log("cannot listen on " + address_ + " port " + port_ + ": " + listener_.ListenError().message() +
        "; the plain server goes on");
  }
  UpdateRedirect(settings);
}

void HttpsService::UpdateRedirect(const Settings& settings) {
  const bool wanted = AsciiLower(settings.Server("httpsredirect")) == "yes";
  plain_.SetHttpsRedirect(wanted && listener_.Listening() ? listener_.BoundPort() : 0);
}

void HttpsService::Reload(const Settings& settings) {
  if (!started_) return;
  const std::string port = WantedPort(settings);
  if (port.empty()) {
    Stop();
    return;
  }
  if (TlsContext context = LoadPair(settings)) {
    listener_.SetTls(std::move(context));
  } else if (listener_.tls()) {
    Log("keeping the certificate in use");
  }
  // No context was ever loaded, so there is nothing to listen with.
  if (!listener_.tls()) return;
  const bool moved = port != port_ || settings.Server("bindip", "0.0.0.0") != address_;
  if (moved || !listener_.Listening()) {
    Listen(settings);
    return;
  }
  UpdateRedirect(settings);
}

void HttpsService::Stop() {
  listener_.Stop();
  // Cleared so that a later Reload sees the port as moved and listens again; started_ stays true.
  port_.clear();
  plain_.SetHttpsRedirect(0);
}

}  // namespace qh
