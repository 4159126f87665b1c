// The TLS listener against the real server: the self-signed certificate,
// pages, sign-in and files over TLS, a certificate swapped by a reload, the
// move from plain HTTP, and clients that do not speak TLS.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "common/access/password.h"
#include "server_harness.h"
#include "support/reserved_port.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;

// What a shell command prints on its standard output.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 65536> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  ::pclose(pipe);
  return out;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

int Connect(const std::string& address, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  timeval tv{15, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// Sends bytes and waits for the server to close; how long that took, or -1
// when the server sent anything at all.
double SecondsUntilClosed(int fd, const std::string& bytes) {
  const auto start = std::chrono::steady_clock::now();
  if (!bytes.empty()) ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  char c;
  const ssize_t n = ::recv(fd, &c, 1, 0);
  ::close(fd);
  if (n > 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string RandomBytes(size_t size) {
  std::mt19937_64 random(42);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(random());
  return s;
}

// A certificate and key made with the openssl tool, for localhost.
void MakePair(const fs::path& cert, const fs::path& key, const std::string& name) {
  Output("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj '/CN=" +
      name + "' -addext subjectAltName=DNS:localhost -keyout " + Quoted(key) + " -out " +
      Quoted(cert) + " 2>/dev/null");
}

std::string FileFingerprint(const fs::path& cert) {
  return Output("openssl x509 -noout -fingerprint -sha256 -in " + Quoted(cert));
}

class HttpsTest : public ::testing::Test {
 protected:
  void StartWith(const std::string& fields) {
    https_reserved = std::make_unique<ReservedPort>();
    https_port = https_reserved->port();
    server.WriteSettings("{firstrun=done}{httpsport=" + std::to_string(https_port) + "}" + fields);
    server.WriteFile("www/index.html", "start page");
    server.Start();
    // The TLS listener opens just after the plain one has announced its port.
    for (int i = 0; i < 2000; ++i) {
      const int fd = Connect("127.0.0.1", https_port);
      if (fd >= 0) {
        ::close(fd);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "no TLS listener on " << https_port;
  }
  std::string Url(const std::string& path, const std::string& host = "localhost") const {
    return "https://" + host + ":" + std::to_string(https_port) + path;
  }
  // curl with the given certificate as the only one trusted; the body, or
  // the header lines too with -i.
  std::string Curl(const std::string& options, const std::string& path) const {
    return Output("curl -sS --max-time 20 --cacert " + Quoted(ca) + " " + options + " '" + Url(path) +
               "' 2>&1");
  }
  // The SHA-256 fingerprint of the certificate a new connection is shown.
  std::string ServedFingerprint() const {
    return Output("openssl s_client -connect 127.0.0.1:" + std::to_string(https_port) +
               " -servername localhost </dev/null 2>/dev/null | openssl x509 -noout -fingerprint -sha256");
  }
  void Reload() const {
    server.Get("/?dataload=now", "Host: localhost\r\n");
  }

  ServerHarness server;
  std::unique_ptr<ReservedPort> https_reserved;
  int https_port = 0;
  fs::path ca;
};

TEST_F(HttpsTest, SelfSignedPairIsMadeOnceAndServesPagesAndSignIn) {
  server.WriteFile("settings/virtual.db.txt",
                   "{virtual=family}{directory=" + (server.dir() / "family").string() +
                       "}{groups=family}{default=deny}{type=folder}\r\n");
  server.WriteFile("family/page.html", "family page");
  server.WriteFile("settings/user.db.txt",
                   "{user=ann}{password=" + HashPassword("Secret") + "}{groups=family}\r\n");
  StartWith("");
  ca = server.dir() / "settings/https.selfsigned.cert.pem";
  const fs::path key = server.dir() / "settings/https.selfsigned.key.pem";
  ASSERT_TRUE(fs::exists(ca));
  struct stat st {};
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_EQ(Curl("", "/"), "start page");
  // The certificate names the loopback address too.
  EXPECT_EQ(Output("curl -sS --cacert " + Quoted(ca) + " " + Url("/", "127.0.0.1") + " 2>&1"),
            "start page");
  EXPECT_NE(Curl("-i", "/family/page.html").find(" 401 "), std::string::npos);
  EXPECT_EQ(Curl("-u ann:Secret", "/family/page.html"), "family page");
  EXPECT_NE(Curl("-i -u ann:wrong", "/family/page.html").find(" 401 "), std::string::npos);

  // A restart keeps the pair it made.
  const std::string first = FileFingerprint(ca);
  server.Stop();
  ASSERT_NO_FATAL_FAILURE(StartWith(""));
  EXPECT_EQ(FileFingerprint(ca), first);
  EXPECT_EQ(ServedFingerprint(), first);
}

TEST_F(HttpsTest, FilesArriveWholeAndInParts) {
  const std::string big = RandomBytes(3 * 1024 * 1024 + 17);
  server.WriteFile("www/big.bin", big);
  StartWith("");
  ca = server.dir() / "settings/https.selfsigned.cert.pem";
  EXPECT_TRUE(Curl("-o /dev/null", "/big.bin").empty());
  EXPECT_EQ(Curl("", "/big.bin"), big);
  EXPECT_EQ(Curl("-r 1000000-1999999", "/big.bin"), big.substr(1000000, 1000000));
  const std::string head = Curl("-i -r 100-199", "/big.bin");
  EXPECT_EQ(head.rfind("HTTP/1.1 206 Partial Content\r\n", 0), 0u) << head.substr(0, 200);
  EXPECT_NE(head.find("Content-Range: bytes 100-199/" + std::to_string(big.size())), std::string::npos);
  // Several requests on one kept connection, with a file between pages.
  const std::string three = Output("curl -sS --cacert " + Quoted(ca) + " " + Url("/") + " " +
                                Url("/big.bin") + " " + Url("/") + " 2>&1");
  EXPECT_EQ(three, "start page" + big + "start page");
}

TEST_F(HttpsTest, ReloadTakesARenewedPairAndKeepsTheOldOneWhenBroken) {
  const fs::path dir = server.dir() / "certs";
  fs::create_directories(dir);
  MakePair(dir / "a.cert", dir / "a.key", "first");
  MakePair(dir / "b.cert", dir / "b.key", "second");
  fs::copy_file(dir / "a.cert", dir / "cert.pem");
  fs::copy_file(dir / "a.key", dir / "key.pem");
  StartWith("{httpscert=" + (dir / "cert.pem").string() + "}{httpskey=" + (dir / "key.pem").string() + "}");
  ca = dir / "a.cert";
  const std::string a = FileFingerprint(dir / "a.cert"), b = FileFingerprint(dir / "b.cert");
  ASSERT_NE(a, b);
  EXPECT_EQ(ServedFingerprint(), a);
  EXPECT_EQ(Curl("", "/"), "start page");

  fs::copy_file(dir / "b.cert", dir / "cert.pem", fs::copy_options::overwrite_existing);
  fs::copy_file(dir / "b.key", dir / "key.pem", fs::copy_options::overwrite_existing);
  EXPECT_EQ(ServedFingerprint(), a) << "taken before the reload";
  Reload();
  EXPECT_EQ(ServedFingerprint(), b);
  ca = dir / "b.cert";
  EXPECT_EQ(Curl("", "/"), "start page");

  // A key that does not belong to the certificate, then a file that is no certificate.
  fs::copy_file(dir / "a.key", dir / "key.pem", fs::copy_options::overwrite_existing);
  Reload();
  EXPECT_EQ(ServedFingerprint(), b);
  server.WriteFile("certs/cert.pem", "not a certificate");
  Reload();
  EXPECT_EQ(ServedFingerprint(), b);
  EXPECT_EQ(Curl("", "/"), "start page");
}

// certbot's deploy hook, given a renewed pair in a lineage folder as certbot
// leaves it, puts it where the settings say and has the server take it.
TEST_F(HttpsTest, DeployHookInstallsARenewedPairAndReloads) {
  const fs::path live = server.dir() / "live";
  fs::create_directories(live);
  MakePair(live / "fullchain.pem", live / "privkey.pem", "renewed");
  MakePair(server.dir() / "settings/old.cert", server.dir() / "settings/old.key", "old");
  fs::copy_file(server.dir() / "settings/old.cert", server.dir() / "settings/https.cert.pem");
  fs::copy_file(server.dir() / "settings/old.key", server.dir() / "settings/https.key.pem");
  StartWith("{httpscert=[app]\\settings\\https.cert.pem}{httpskey=[app]\\settings\\https.key.pem}");
  ca = server.dir() / "settings/old.cert";
  ASSERT_EQ(ServedFingerprint(), FileFingerprint(ca));

  const std::string said =
      Output("RENEWED_LINEAGE=" + Quoted(live) + " QH_REGISTRY_ROOT=" + Quoted(server.dir() / "registry") +
             " sh " + Quoted(server.dir() / "certbot/deploy-hook.sh") + " " + Quoted(server.dir()) +
             " 2>&1; echo \"exit $?\"");
  EXPECT_NE(said.find("reloaded"), std::string::npos) << said;
  EXPECT_NE(said.find("exit 0"), std::string::npos) << said;
  EXPECT_EQ(server.ReadFile("settings/https.key.pem"), server.ReadFile("live/privkey.pem"));
  struct stat st {};
  ASSERT_EQ(::stat((server.dir() / "settings/https.key.pem").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, ::getuid());
  EXPECT_EQ(ServedFingerprint(), FileFingerprint(live / "fullchain.pem"));
  ca = live / "fullchain.pem";
  EXPECT_EQ(Curl("", "/"), "start page");
  // No copies left behind beside the targets.
  for (const auto& entry : fs::directory_iterator(server.dir() / "settings"))
    EXPECT_EQ(entry.path().filename().string().find(".pem."), std::string::npos) << entry.path();

  // Without the settings that say where the pair goes, the hook refuses.
  server.WriteSettings("{firstrun=done}");
  const std::string refused = Output("RENEWED_LINEAGE=" + Quoted(live) + " sh " +
                                     Quoted(server.dir() / "certbot/deploy-hook.sh") + " " +
                                     Quoted(server.dir()) + " 2>&1; echo \"exit $?\"");
  EXPECT_NE(refused.find("set httpscert and httpskey"), std::string::npos) << refused;
  EXPECT_NE(refused.find("exit 1"), std::string::npos) << refused;
}

TEST_F(HttpsTest, HostileClientsAreDroppedWithoutHurtingOthers) {
  StartWith("");
  ca = server.dir() / "settings/https.selfsigned.cert.pem";
  // A slow, patient client holds a connection open during all of this.
  const int idle = Connect("127.0.0.1", https_port);
  ASSERT_GE(idle, 0);
  // Plain HTTP and random bytes instead of a ClientHello.
  for (const std::string& garbage :
       {std::string("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n"), RandomBytes(4096)}) {
    const int fd = Connect("127.0.0.1", https_port);
    ASSERT_GE(fd, 0);
    const double seconds = SecondsUntilClosed(fd, garbage);
    EXPECT_GE(seconds, 0) << "an answer to bytes that are not TLS";
    EXPECT_LT(seconds, 2);
    EXPECT_EQ(Curl("", "/"), "start page");
  }
  // The plain listener goes on as well.
  EXPECT_EQ(ServerHarness::Body(server.Get("/")), "start page");
  // A handshake that never comes is given the header deadline (10 seconds).
  const double waited = SecondsUntilClosed(idle, "");
  EXPECT_GE(waited, 5);
  EXPECT_LT(waited, 14);
}

// TLS 1.2 offers authenticated encryption only, and the server's order of
// suites decides; TLS 1.3 stays.
TEST_F(HttpsTest, OnlyAeadSuitesAreOfferedInTheServersOrder) {
  StartWith("");
  const auto negotiated = [&](const std::string& options) {
    return Output("openssl s_client -connect 127.0.0.1:" + std::to_string(https_port) + " " +
                  options + " </dev/null 2>/dev/null | grep -m1 'Cipher is'");
  };
  for (const char* cbc : {"ECDHE-ECDSA-AES128-SHA", "ECDHE-ECDSA-AES256-SHA384",
                          "ECDHE-ECDSA-AES128-SHA256", "AES128-SHA"})
    EXPECT_NE(negotiated(std::string("-tls1_2 -cipher ") + cbc).find("(NONE)"), std::string::npos)
        << cbc;
  EXPECT_NE(negotiated("-tls1_2 -cipher ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-ECDSA-AES256-GCM-SHA384:"
                       "ECDHE-ECDSA-AES128-GCM-SHA256")
                .find("Cipher is ECDHE-ECDSA-AES128-GCM-SHA256"),
            std::string::npos);
  EXPECT_NE(negotiated("-tls1_3").find("TLSv1.3"), std::string::npos);
}

TEST_F(HttpsTest, PlainAnswersStayTheSameBesideTls) {
  server.WriteFile("www/small.txt", "small file");
  server.WriteSettings("{firstrun=done}");
  server.Start();
  const std::string without = server.Get("/small.txt");
  server.Stop();
  StartWith("");
  EXPECT_EQ(server.Get("/small.txt"), without);
  EXPECT_EQ(without.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
}

TEST_F(HttpsTest, ABusyPortLeavesThePlainServerRunning) {
  // Another program listens on the HTTPS port: one the system chose.
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::listen(holder, 1);
  socklen_t size = sizeof addr;
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &size);
  https_port = ntohs(addr.sin_port);
  server.WriteSettings("{firstrun=done}{httpsport=" + std::to_string(https_port) + "}");
  server.WriteFile("www/index.html", "start page");
  server.Start();
  EXPECT_EQ(ServerHarness::Body(server.Get("/")), "start page");
  ::close(holder);
}

// The move to https needs a client on another machine: loopback clients keep
// plain HTTP. This machine's own non-loopback address stands in for one.
std::string OwnOtherAddress() {
  const std::string out = Output("hostname -I 2>/dev/null");
  const std::string first = out.substr(0, out.find_first_of(" \n"));
  in_addr parsed{};
  return ::inet_pton(AF_INET, first.c_str(), &parsed) == 1 ? first : std::string();
}

TEST_F(HttpsTest, PlainRequestsFromOtherMachinesMoveToHttps) {
  const std::string address = OwnOtherAddress();
  if (address.empty()) GTEST_SKIP() << "this machine has no address besides loopback";
  StartWith("{bindip=0.0.0.0}{httpsredirect=yes}");
  const std::string port = std::to_string(https_port);
  struct Case {
    std::string request, location;
  };
  const Case cases[] = {
      {"GET /a/b.html?x=1 HTTP/1.1\r\nHost: home.example:8080\r\n\r\n",
       "https://home.example:" + port + "/a/b.html?x=1"},
      {"GET / HTTP/1.1\r\nHost: [fd00::2]:80\r\n\r\n", "https://[fd00::2]:" + port + "/"},
      {"GET / HTTP/1.1\r\nHost: [fd00::2]\r\n\r\n", "https://[fd00::2]:" + port + "/"},
      // Hosts that are not plain names give way to the address the client reached.
      {"GET / HTTP/1.1\r\nHost: evil.example/x\r\n\r\n", "https://" + address + ":" + port + "/"},
      {"GET / HTTP/1.1\r\nHost: [fd00::2]x\r\n\r\n", "https://" + address + ":" + port + "/"},
      {"GET / HTTP/1.0\r\n\r\n", "https://" + address + ":" + port + "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const int fd = Connect(address, server.port());
    ASSERT_GE(fd, 0);
    ::send(fd, c.request.data(), c.request.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(n));
    ::close(fd);
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")).substr(9), "301 Moved Permanently");
    EXPECT_NE(answer.find("\r\nLocation: " + c.location + "\r\n"), std::string::npos) << answer;
  }
  // This machine's own tools keep plain HTTP.
  EXPECT_EQ(ServerHarness::Body(server.Get("/")), "start page");
  // The address moved to answers.
  ca = server.dir() / "settings/https.selfsigned.cert.pem";
  EXPECT_EQ(Output("curl -sS -L --cacert " + Quoted(ca) + " --resolve localhost:" +
                std::to_string(server.port()) + ":" + address + " http://localhost:" +
                std::to_string(server.port()) + "/ 2>&1"),
            "start page");
}

}  // namespace
}  // namespace qh::test
