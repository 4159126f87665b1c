// TLS pieces on their own: the move's address, the self-signed pair, the
// listener's bounds applied to TLS connections (handshake deadline, shares),
// and a session's TLS steps (TLS 1.2 and 1.3, the close message, pipelined
// requests, bodies after 100 Continue, streamed answers).
// Asio decides how it allocates from what the standard library headers seen
// before it define; the server's files include it first, so this file does too.
#include <asio.hpp>
#include <asio/ssl.hpp>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "server/http/https_location.h"
#include "server/http/listener.h"
#include "server/http/self_signed.h"
#include "server/http/tls_context.h"
#include "support/temp_folder_test.h"

namespace qh {
namespace {

using namespace std::chrono_literals;

TEST(HttpsLocationTest, HostComesFromTheHeaderOnlyWhenItIsPlain) {
  struct Case {
    std::string host, path, query;
    unsigned short port;
    std::string location;
  };
  const Case cases[] = {
      {"home.example", "/", "", 443, "https://home.example/"},
      {"home.example:8080", "/a b", "x=1", 8443, "https://home.example:8443/a%20b?x=1"},
      {"[::1]:8080", "/p", "", 8443, "https://[::1]:8443/p"},
      {"[fd00::2]", "/", "", 443, "https://[fd00::2]/"},
      {"", "/", "", 443, "https://192.0.2.9/"},
      {"a.example:80x", "/", "", 443, "https://192.0.2.9/"},
      {"a.example@b.example", "/", "", 443, "https://192.0.2.9/"},
      {"[::1]evil", "/", "", 443, "https://192.0.2.9/"},
      {"[::1%eth0]", "/", "", 443, "https://192.0.2.9/"},
      {"a.example", "http://b.example/", "", 443, "https://a.example/"},
      {"a.example", "/\x7f\xc3\xa9", "", 443, "https://a.example/%7F%C3%A9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + " " + c.path);
    Request request;
    request.host = c.host;
    request.path = c.path;
    request.query = c.query;
    EXPECT_EQ(HttpsLocation(request, c.port, "192.0.2.9"), c.location);
  }
}

class SelfSignedTest : public test::TempFolderTest {};

std::string SubjectAltNames(const std::string& cert_file) {
  FILE* f = std::fopen(cert_file.c_str(), "r");
  if (!f) return {};
  X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  if (!cert) return {};
  std::string names;
  auto* sans = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  for (int i = 0; sans && i < sk_GENERAL_NAME_num(sans); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(sans, i);
    if (name->type == GEN_DNS) {
      names += "DNS:" + std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.dNSName)),
                                    static_cast<size_t>(ASN1_STRING_length(name->d.dNSName)));
    } else if (name->type == GEN_IPADD) {
      const int length = ASN1_STRING_length(name->d.iPAddress);
      char text[INET6_ADDRSTRLEN] = {};
      ::inet_ntop(length == 4 ? AF_INET : AF_INET6, ASN1_STRING_get0_data(name->d.iPAddress), text,
                  sizeof text);
      names += std::string("IP:") + text;
    }
    names += " ";
  }
  GENERAL_NAMES_free(sans);
  X509_free(cert);
  return names;
}

TEST_F(SelfSignedTest, PairNamesTheMachineAndKeepsTheKeyPrivate) {
  const std::string cert = Path("c.pem"), key = Path("k.pem");
  const auto names = SelfSignedNames({"myhost.home", "bad,name", "x:y"});
  std::string why;
  ASSERT_TRUE(MakeSelfSignedPair(cert, key, names, &why)) << why;
  const std::string sans = SubjectAltNames(cert);
  for (const char* expected : {"DNS:localhost ", "IP:127.0.0.1 ", "IP:::1 ", "DNS:myhost.home "})
    EXPECT_NE(sans.find(expected), std::string::npos) << sans;
  EXPECT_EQ(sans.find("bad"), std::string::npos);
  EXPECT_EQ(sans.find("x:y"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  TlsContext context = MakeTlsContext(cert, key, &why);
  ASSERT_TRUE(context) << why;
  // Made once, used from then on.
  const std::string fingerprint = CertificateFingerprint(context);
  ASSERT_TRUE(EnsureSelfSignedPair(cert, key, names, &why));
  EXPECT_EQ(CertificateFingerprint(MakeTlsContext(cert, key, &why)), fingerprint);
}

TEST_F(SelfSignedTest, PairsThatCannotServeAreRefusedWithAReason) {
  const std::string cert = Path("c.pem"), key = Path("k.pem");
  const std::string other_cert = Path("c2.pem"), other_key = Path("k2.pem");
  std::string why;
  ASSERT_TRUE(MakeSelfSignedPair(cert, key, SelfSignedNames({}), &why));
  ASSERT_TRUE(MakeSelfSignedPair(other_cert, other_key, SelfSignedNames({}), &why));
  Write("garbage.pem", "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
  struct Case {
    std::string cert, key, reason;
  };
  const Case cases[] = {
      {cert, other_key, "does not belong"},
      {Path("missing.pem"), key, "certificate"},
      {Path("garbage.pem"), key, "certificate"},
      {cert, Path("missing.pem"), "private key"},
      {cert, cert, "private key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cert + " " + c.key);
    why.clear();
    EXPECT_FALSE(MakeTlsContext(c.cert, c.key, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_EQ(why.find("PRIVATE KEY-----"), std::string::npos);
  }
}

// A body made while it is sent: `left` bytes of 's', a few KiB at a time.
class LetterStream : public ReplyStream {
 public:
  explicit LetterStream(std::size_t left) : left_(left) {}
  std::ptrdiff_t Fill(char* room, std::size_t size) override {
    const std::size_t n = std::min({size, left_, std::size_t{5000}});
    std::fill_n(room, n, 's');
    left_ -= n;
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  std::size_t left_;
};
constexpr std::size_t kStreamed = 100 * 1024 + 3;

// A handler that answers every request with its path, and the size of its
// body when it has one; "/stream" with a streamed body.
class PathHandler : public HttpHandler {
 public:
  void Admit(const Request&, Decided decided) override { decided(Admission{std::nullopt, 1u << 20, {}}); }
  void Answer(const Request& request, Answered answered) override {
    // "/big" is more than any socket buffer holds, for clients that do not read.
    if (request.path == "/big") answered(Reply::Page(std::string(32u << 20, 'x')));
    else if (request.path == "/stream") {
      Reply reply = Reply::Stream(std::make_unique<LetterStream>(kStreamed), ContentType::Constant("text/plain"), "");
      reply.close = !request.IsHttp11();
      answered(std::move(reply));
    }
    else if (!request.body.empty()) answered(Reply::Page("ok " + request.path + " " + std::to_string(request.body.size())));
    else answered(Reply::Page("ok " + request.path));
  }
};

class TlsListenerTest : public test::TempFolderTest {
 protected:
  void Start(HttpLimits limits) {
    std::string why;
    ASSERT_TRUE(MakeSelfSignedPair(Path("c.pem"), Path("k.pem"), SelfSignedNames({}), &why)) << why;
    listener_ = std::make_unique<HttpListener>(io_, handler_, limits);
    listener_->SetTls(MakeTlsContext(Path("c.pem"), Path("k.pem"), &why));
    ASSERT_TRUE(listener_->Listen("127.0.0.1", "0"));
    port_ = listener_->BoundPort();
    thread_ = std::thread([this] { io_.run(); });
  }
  void TearDown() override {
    if (thread_.joinable()) {
      asio::post(io_, [this] {
        listener_->Stop();
        io_.stop();
      });
      thread_.join();
    }
    test::TempFolderTest::TearDown();
  }
  int Connect() const {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
  }
  // True when the server closed the connection (no byte came) within 5 seconds.
  static bool ClosedByServer(int fd) {
    char c;
    const ssize_t n = ::recv(fd, &c, 1, 0);
    const bool timed_out = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    ::close(fd);
    return n <= 0 && !timed_out;
  }
  // One request over TLS with a client that trusts the made certificate; the
  // client offers TLS up to max_version.
  std::string TlsGet(const std::string& path, int max_version = TLS1_3_VERSION) const {
    asio::io_context io;
    asio::ssl::context context(asio::ssl::context::tls_client);
    SSL_CTX_set_max_proto_version(context.native_handle(), max_version);
    context.load_verify_file(Path("c.pem"));
    context.set_verify_mode(asio::ssl::verify_peer);
    asio::ssl::stream<asio::ip::tcp::socket> stream(io, context);
    stream.next_layer().connect({asio::ip::make_address("127.0.0.1"), port_});
    stream.handshake(asio::ssl::stream_base::client);
    const std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
    asio::write(stream, asio::buffer(request));
    std::string answer;
    asio::error_code ec;
    asio::read(stream, asio::dynamic_buffer(answer), ec);
    return answer;
  }

  // A TLS connection of the test's own that trusts the made certificate.
  struct Client {
    asio::io_context io;
    asio::ssl::context context{asio::ssl::context::tls_client};
    std::unique_ptr<asio::ssl::stream<asio::ip::tcp::socket>> stream;
  };
  std::unique_ptr<Client> Open(const std::string& ca) const {
    auto client = std::make_unique<Client>();
    client->context.load_verify_file(ca);
    client->context.set_verify_mode(asio::ssl::verify_peer);
    client->stream = std::make_unique<asio::ssl::stream<asio::ip::tcp::socket>>(client->io, client->context);
    client->stream->next_layer().connect({asio::ip::make_address("127.0.0.1"), port_});
    client->stream->handshake(asio::ssl::stream_base::client);
    return client;
  }
  // One request on a kept connection; the answer's body.
  static std::string Ask(Client& client, const std::string& path) {
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
    asio::write(*client.stream, asio::buffer(request));
    return AnswerBody(client);
  }
  // The body of the next answer on a kept connection.
  static std::string AnswerBody(Client& client) {
    std::string answer;
    const size_t head = asio::read_until(*client.stream, asio::dynamic_buffer(answer), "\r\n\r\n");
    const size_t at = answer.find("Content-Length: ") + 16;
    const size_t length = std::stoul(answer.substr(at, answer.find("\r\n", at) - at));
    if (answer.size() < head + length)
      asio::read(*client.stream, asio::dynamic_buffer(answer), asio::transfer_exactly(head + length - answer.size()));
    return answer.substr(head, length);
  }
  template <typename F>
  auto OnIoThread(F f) {
    std::promise<decltype(f())> done;
    asio::post(io_, [&] { done.set_value(f()); });
    return done.get_future().get();
  }

  asio::io_context io_;
  PathHandler handler_;
  std::unique_ptr<HttpListener> listener_;
  unsigned short port_ = 0;
  std::thread thread_;
};

TEST_F(TlsListenerTest, AnswersOverTlsAndDropsAStalledHandshake) {
  HttpLimits limits;
  limits.header_seconds = 1;
  Start(limits);
  for (const int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
    const std::string answer = TlsGet("/x", version);
    EXPECT_EQ(answer.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << version << answer;
    EXPECT_EQ(answer.substr(answer.size() - 5), "ok /x") << version;
  }

  const int stalled = Connect();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ClosedByServer(stalled));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 900ms);
  EXPECT_LT(waited, 4s);
}

TEST_F(TlsListenerTest, AnAddressShareCountsHandshakingConnections) {
  HttpLimits limits;
  limits.max_per_address = 2;
  Start(limits);
  // Each connection is taken in before the next is made, so that the first
  // is the one that has waited longest.
  const auto taken_in = [this](std::size_t count) {
    const auto give_up = std::chrono::steady_clock::now() + 5s;
    while (OnIoThread([&] { return listener_->ConnectionCount(); }) < count &&
           std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(1ms);
  };
  const int first = Connect();
  taken_in(1);
  const int second = Connect();
  taken_in(2);
  // A third from the same address pushes out the one that has waited longest.
  const std::string answer = TlsGet("/third");
  EXPECT_EQ(answer.substr(answer.size() - 9), "ok /third");
  EXPECT_TRUE(ClosedByServer(first));
  ::close(second);
}

// A renewed pair goes to new connections; a kept one goes on with the
// context it began with, which lives as long as the connection does.
TEST_F(TlsListenerTest, NewPairForNewConnectionsKeptOnesCarryOn) {
  Start({});
  auto kept = Open(Path("c.pem"));
  EXPECT_EQ(Ask(*kept, "/one"), "ok /one");
  std::string why;
  ASSERT_TRUE(MakeSelfSignedPair(Path("c2.pem"), Path("k2.pem"), SelfSignedNames({}), &why)) << why;
  TlsContext renewed = MakeTlsContext(Path("c2.pem"), Path("k2.pem"), &why);
  ASSERT_TRUE(renewed) << why;
  OnIoThread([&] {
    listener_->SetTls(renewed);
    return true;
  });
  EXPECT_EQ(Ask(*kept, "/two"), "ok /two");
  EXPECT_THROW(Open(Path("c.pem")), asio::system_error);
  auto fresh = Open(Path("c2.pem"));
  EXPECT_EQ(Ask(*fresh, "/three"), "ok /three");
}

// A client that asks for a large answer and never reads it holds a TLS write
// that cannot finish: it is closed once it has made no progress for idle_seconds.
TEST_F(TlsListenerTest, AClientThatStopsReadingIsClosed) {
  HttpLimits limits;
  limits.idle_seconds = 1;
  Start(limits);
  auto stuck = Open(Path("c.pem"));
  const std::string request = "GET /big HTTP/1.1\r\nHost: x\r\n\r\n";
  asio::write(*stuck->stream, asio::buffer(request));
  bool closed = false;
  for (int i = 0; i < 50 && !closed; ++i) {
    std::this_thread::sleep_for(100ms);
    closed = OnIoThread([&] { return listener_->ConnectionCount() == 0; });
  }
  EXPECT_TRUE(closed);
}

// What a client sees of the connection's end: the server's close message
// (eof) or a connection cut without it (stream_truncated).
asio::error_code EndAfterAnswer(asio::ssl::stream<asio::ip::tcp::socket>& stream, std::string& answer) {
  asio::error_code ec;
  asio::read(stream, asio::dynamic_buffer(answer), ec);
  return ec;
}

// An answer that ends the connection ends with TLS's close message, also to a
// client that has half-closed its side after its request.
TEST_F(TlsListenerTest, ALastAnswerEndsWithTheCloseMessageAlsoAfterAHalfClose) {
  Start({});
  for (const bool half_close : {false, true}) {
    auto client = Open(Path("c.pem"));
    asio::write(*client->stream, asio::buffer(std::string("GET /last HTTP/1.0\r\n\r\n")));
    if (half_close) ::shutdown(client->stream->next_layer().native_handle(), SHUT_WR);
    std::string answer;
    EXPECT_EQ(EndAfterAnswer(*client->stream, answer), asio::error::eof) << half_close;
    EXPECT_EQ(answer.substr(answer.size() - 8), "ok /last") << half_close;
  }
}

// A body made while it is sent arrives whole: up to the connection's end for
// HTTP/1.0, in chunks on a kept HTTP/1.1 connection, which goes on after it.
TEST_F(TlsListenerTest, StreamedBodiesArriveWhole) {
  Start({});
  const std::string whole = TlsGet("/stream");
  EXPECT_EQ(whole.substr(whole.find("\r\n\r\n") + 4), std::string(kStreamed, 's'));

  auto client = Open(Path("c.pem"));
  asio::write(*client->stream, asio::buffer(std::string("GET /stream HTTP/1.1\r\nHost: x\r\n\r\n")));
  std::string answer;
  asio::read_until(*client->stream, asio::dynamic_buffer(answer), "\r\n0\r\n\r\n");
  EXPECT_NE(answer.find("Transfer-Encoding: chunked"), std::string::npos) << answer.substr(0, 300);
  std::string body;
  for (std::size_t at = answer.find("\r\n\r\n") + 4;;) {
    const std::size_t size = std::stoul(answer.substr(at), nullptr, 16);
    if (size == 0) break;
    at = answer.find("\r\n", at) + 2;
    body += answer.substr(at, size);
    at += size + 2;
  }
  EXPECT_EQ(body, std::string(kStreamed, 's'));
  EXPECT_EQ(Ask(*client, "/after"), "ok /after");
}

// Requests that arrive together in one record are answered in order; a body
// sent after its 100 Continue arrives in many records and is taken whole.
TEST_F(TlsListenerTest, PipelinedRequestsAndALargeBodyAfterContinue) {
  Start({});
  auto client = Open(Path("c.pem"));
  std::string three;
  for (const char* path : {"/a", "/b", "/c"}) three += std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
  asio::write(*client->stream, asio::buffer(three));
  EXPECT_EQ(AnswerBody(*client), "ok /a");
  EXPECT_EQ(AnswerBody(*client), "ok /b");
  EXPECT_EQ(AnswerBody(*client), "ok /c");

  const std::size_t size = 300 * 1024 + 7;
  asio::write(*client->stream, asio::buffer("POST /up HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
                                            "Content-Length: " + std::to_string(size) + "\r\n\r\n"));
  std::string interim;
  asio::read_until(*client->stream, asio::dynamic_buffer(interim), "\r\n\r\n");
  EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
  asio::write(*client->stream, asio::buffer(std::string(size, 'b')));
  EXPECT_EQ(AnswerBody(*client), "ok /up " + std::to_string(size));
}

// A client that begins its handshake and stops halfway is given the header
// deadline like one that never began.
TEST_F(TlsListenerTest, AHandshakeStalledHalfwayIsDroppedAtTheDeadline) {
  HttpLimits limits;
  limits.header_seconds = 1;
  Start(limits);
  const int stalled = Connect();
  // The start of a ClientHello record that announces more than comes.
  const unsigned char hello[] = {0x16, 0x03, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0xfc, 0x03, 0x03};
  ASSERT_EQ(::send(stalled, hello, sizeof hello, 0), static_cast<ssize_t>(sizeof hello));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ClosedByServer(stalled));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 500ms);
  EXPECT_LT(waited, 4s);
  const std::string after = TlsGet("/after");
  EXPECT_EQ(after.substr(after.size() - 9), "ok /after");
}

}  // namespace
}  // namespace qh
