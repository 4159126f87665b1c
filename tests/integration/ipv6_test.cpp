// IPv6 clients of the installed qhservice next to IPv4 ones: the HTTP and FTP
// listeners on both families, the addresses that logs and address rules see,
// and FTP's extended data-connection commands. Skipped on machines without ::1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "server_harness.h"
#include "support/reserved_port.h"

namespace qh::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
namespace fs = std::filesystem;

bool MachineHasIpv6Loopback() {
  const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

class Ipv6Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MachineHasIpv6Loopback())
      GTEST_SKIP() << "this machine has no IPv6 loopback address (::1)";
  }

  // A whole answer (headers and body) from curl; host is "127.0.0.1" or "[::1]".
  std::string Curl(const std::string& host, int port, const std::string& path) const {
    return RunCommand("curl -g -s -i --max-time 10 " +
                      ShellQuoted("http://" + host + ":" + std::to_string(port) + path));
  }
  // Every log file, each line after a line end.
  std::string RequestLog() const {
    std::string log = "\n";
    for (auto& e : fs::directory_iterator(server_.dir() / "logs"))
      log += server_.ReadFile("logs/" + e.path().filename().string());
    return log;
  }

  ServerHarness server_;
};

TEST_F(Ipv6Test, DefaultAddressServesBothFamiliesAndLogsEachInItsOwnForm) {
  server_.WriteFile("www/index.html", "<p>home</p>");
  const qh::test::ReservedPort reserved(AF_INET6);
  const int https_port = reserved.port();
  server_.WriteSettings("{bindip=0.0.0.0}{httpsport=" + std::to_string(https_port) + "}");
  server_.Start();
  const std::string v4 = Curl("127.0.0.1", server_.port(), "/index.html");
  const std::string v6 = Curl("[::1]", server_.port(), "/index.html?six");
  // The HTTPS listener takes the same bindip.
  const std::string v6_tls =
      RunCommand("curl -g -s -k --max-time 20 --retry 10 --retry-connrefused --retry-delay 1 " +
                 ShellQuoted("https://[::1]:" + std::to_string(https_port) + "/index.html"));
  EXPECT_EQ(v6_tls, "<p>home</p>");
  EXPECT_THAT(v4, StartsWith("HTTP/1.1 200 "));
  EXPECT_THAT(v6, StartsWith("HTTP/1.1 200 "));
  EXPECT_EQ(ServerHarness::Body(v6), ServerHarness::Body(v4));
  EXPECT_EQ(ServerHarness::Body(v6), "<p>home</p>");
  // Answers that are not files are logged.
  EXPECT_THAT(Curl("127.0.0.1", server_.port(), "/missing.html"), StartsWith("HTTP/1.1 404 "));
  EXPECT_THAT(Curl("[::1]", server_.port(), "/missing.html"), StartsWith("HTTP/1.1 404 "));
  const std::string log = RequestLog();
  EXPECT_THAT(log, HasSubstr("\n127.0.0.1   ")) << log;
  EXPECT_THAT(log, HasSubstr("\n::1   ")) << log;
  EXPECT_THAT(log, Not(HasSubstr("::ffff:"))) << log;
}

// Which families a bindip takes, and which client each address rule refuses.
TEST_F(Ipv6Test, BindAddressAndAddressRulesChooseTheClients) {
  struct Case {
    const char* serverconf;
    bool v4_served, v6_served;
  } cases[] = {
      {"{bindip=::}", true, true},
      {"{bindip=::1}", false, true},
      {"{bindip=[::1]}", false, true},
      {"{bindip=127.0.0.1}", true, false},
      // An IPv4 client on the IPv6 socket is still 127.0.0.1 to the rules; an
      // IPv4 item never names an IPv6 client, nor an IPv6 item an IPv4 one.
      {"{bindip=0.0.0.0}{ipdefault=allow}{iplist=127.0.0.1}", false, true},
      {"{bindip=0.0.0.0}{ipdefault=allow}{iplist=::1}", true, false},
      {"{bindip=0.0.0.0}{ipdefault=deny}{iplist=10.0.0.1, 0:0::1/128}", false, true},
  };
  server_.WriteFile("www/index.html", "<p>home</p>");
  for (const Case& c : cases) {
    server_.WriteSettings(c.serverconf);
    server_.Start();
    const std::string v4 = Curl("127.0.0.1", server_.port(), "/index.html");
    const std::string v6 = Curl("[::1]", server_.port(), "/index.html");
    // Not listening gives no answer at all; a refused address gets 403.
    EXPECT_EQ(v4.rfind("HTTP/1.1 200 ", 0) == 0, c.v4_served) << c.serverconf << "\n" << v4;
    EXPECT_EQ(v6.rfind("HTTP/1.1 200 ", 0) == 0, c.v6_served) << c.serverconf << "\n" << v6;
    server_.Stop();
  }
}

// Makes the programs started until the guard ends see a machine without IPv6.
// A sanitizer runtime insists on coming first among preloaded libraries; the
// shim only replaces socket(), so that order does not matter here.
class NoIpv6ForChildren {
 public:
  NoIpv6ForChildren() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    if (asan) saved_asan_ = asan;
    ::setenv("ASAN_OPTIONS", (saved_asan_ + ":verify_asan_link_order=0").c_str(), 1);
    ::setenv("LD_PRELOAD", QH_NO_IPV6_PRELOAD, 1);
  }
  ~NoIpv6ForChildren() {
    ::unsetenv("LD_PRELOAD");
    if (saved_asan_.empty())
      ::unsetenv("ASAN_OPTIONS");
    else
      ::setenv("ASAN_OPTIONS", saved_asan_.c_str(), 1);
  }

 private:
  std::string saved_asan_;
};

// Without IPv6 the default address still serves IPv4, and an IPv6 address
// fails with its cause instead of passing for IPv4. Not skipped: it needs no ::1.
TEST(Ipv6Absent, DefaultAddressFallsBackToIpv4) {
  ServerHarness server;
  server.WriteFile("www/index.html", "<p>home</p>");
  server.WriteSettings("{bindip=0.0.0.0}");
  {
    NoIpv6ForChildren no_ipv6;
    server.Start();
  }
  EXPECT_EQ(ServerHarness::Body(server.Get("/index.html")), "<p>home</p>");
  server.Stop();

  server.WriteSettings("{bindip=::1}");
  std::string out;
  {
    NoIpv6ForChildren no_ipv6;
    out = RunCommand("{ QH_REGISTRY_ROOT=" + ShellQuoted((server.dir() / "registry").string()) +
                     " timeout 20 " + ShellQuoted((server.dir() / "qhservice").string()) +
                     " -a; echo status $?; }");
  }
  EXPECT_THAT(out, HasSubstr("line 1, field bindip: '::1' cannot be used: this machine has no IPv6")) << out;
  EXPECT_THAT(out, HasSubstr("status 1")) << out;
}

class Ipv6FtpTest : public Ipv6Test {
 protected:
  void StartFtp(const std::string& bindip) {
    server_.WriteSettings(
        "", "{const=ftpserverconf}{bindip=" + bindip +
                "}{bindport=0}{rootdir=[app]\\ftproot}{ipdefault=allow}{iplist=}\r\n");
    server_.WriteFile("settings/ftpfolders.db.txt",
                      "{virtual=up}{directory=[app]\\upload}{type=fullaccess}{default=allow}\r\n");
    server_.WriteFile("upload/song.txt", "la la la\n");
    fs::create_directories(server_.dir() / "client");
    server_.Start();
    for (int i = 0; i < 500 && port_ == 0; ++i) {
      const std::string out = server_.ReadFile("server.out");
      const size_t at = out.find("ftp://localhost:");
      if (at != std::string::npos)
        port_ = std::stoi(out.substr(at + 16));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(port_, 0) << "the FTP listener did not start";
  }
  // ftp_client.py against host ("127.0.0.1" or "[::1]") with the steps.
  std::string Client(const std::string& host, const std::vector<std::string>& steps) const {
    std::string command = "timeout 60 python3 " + ShellQuoted(QH_FTP_CLIENT) + " " +
                          ShellQuoted(host + ":" + std::to_string(port_)) + " anon x";
    for (const std::string& s : steps) command += " " + ShellQuoted(s);
    return RunCommand(command);
  }
  std::string Local(const std::string& name) const {
    return (server_.dir() / "client" / name).string();
  }
  static std::string AfterStep(const std::string& out, const std::string& step) {
    size_t at = out.find("> " + step + "\n");
    if (at == std::string::npos) return "(step missing)";
    at += step.size() + 3;
    return out.substr(at, out.find('\n', at) - at);
  }

  int port_ = 0;
};

// ftplib speaks EPSV (passive) and EPRT (active) to an IPv6 server, PASV and
// PORT to an IPv4 one; both reach the same dual-family listener.
TEST_F(Ipv6FtpTest, BothFamiliesListAndFetchInBothModes) {
  StartFtp("0.0.0.0");
  for (const char* host : {"[::1]", "127.0.0.1"}) {
    const std::string out =
        Client(host, {"passive", "nlst:up", "get:up/song.txt:" + Local("pasv.txt"), "active",
                      "list:up", "get:up/song.txt:" + Local("port.txt"), "raw:FEAT"});
    EXPECT_EQ(AfterStep(out, "nlst:up"), "song.txt") << host << "\n" << out;
    EXPECT_THAT(AfterStep(out, "list:up"), HasSubstr(" song.txt")) << host << "\n" << out;
    EXPECT_EQ(server_.ReadFile("client/pasv.txt"), "la la la\n") << host;
    EXPECT_EQ(server_.ReadFile("client/port.txt"), "la la la\n") << host;
    EXPECT_THAT(out, HasSubstr("\n EPRT\n EPSV\n"));
    fs::remove(Local("pasv.txt"));
    fs::remove(Local("port.txt"));
  }
  const std::string log = RequestLog();
  EXPECT_THAT(log, HasSubstr("\n::1 - anon ")) << log;
  EXPECT_THAT(log, HasSubstr("\n127.0.0.1 - anon ")) << log;
}

// lftp names the unspecified address "::" in EPRT; without an answer it
// would quietly fall back to passive mode, so its dialogue is checked too.
TEST_F(Ipv6FtpTest, LftpFetchesOverIpv6InBothModes) {
  StartFtp("::");
  const std::string out =
      RunCommand("timeout 60 lftp -d -u anon,x -e " +
                 ShellQuoted("set net:max-retries 1; set net:timeout 10; cd up; set "
                             "ftp:passive-mode off; get song.txt -o " +
                             Local("port.txt") + "; set ftp:passive-mode on; get song.txt -o " +
                             Local("pasv.txt") + "; quit") +
                 " " + ShellQuoted("ftp://[::1]:" + std::to_string(port_)));
  EXPECT_EQ(server_.ReadFile("client/port.txt"), "la la la\n") << out;
  EXPECT_EQ(server_.ReadFile("client/pasv.txt"), "la la la\n") << out;
  EXPECT_THAT(out, HasSubstr("<--- 200 EPRT command successful.")) << out;
  EXPECT_THAT(out, HasSubstr("<--- 229 Entering Extended Passive Mode")) << out;
  EXPECT_THAT(out, Not(HasSubstr("Switching passive mode"))) << out;
}

TEST_F(Ipv6FtpTest, ExtendedCommandsKeepDataWithTheClient) {
  StartFtp("::1");
  const std::string out =
      Client("[::1]", {"raw:EPRT |2|2001:db8::7|5000|", "raw:EPRT |2|::1|80|",
                       "raw:EPRT |1|127.0.0.1|5000|", "raw:EPRT |3|x|5000|", "raw:EPRT |2|::1|5000",
                       "raw:PORT 127,0,0,1,200,10", "raw:PASV", "raw:EPSV 1", "raw:EPSV 2",
                       "raw:EPRT |2|::1|5000|", "raw:EPRT |2|::|5001|", "raw:EPRT |2|::|1000|"});
  EXPECT_THAT(AfterStep(out, "raw:EPRT |2|2001:db8::7|5000|"),
              StartsWith("! 501 Data connections go only"));
  EXPECT_THAT(AfterStep(out, "raw:EPRT |2|::1|80|"), StartsWith("! 501 Data connections go only"));
  EXPECT_EQ(AfterStep(out, "raw:EPRT |1|127.0.0.1|5000|"),
            "! 522 Network protocol not supported, use (2).");
  EXPECT_EQ(AfterStep(out, "raw:EPRT |3|x|5000|"),
            "! 522 Network protocol not supported, use (2).");
  EXPECT_THAT(AfterStep(out, "raw:EPRT |2|::1|5000"), StartsWith("! 501 Syntax"));
  EXPECT_EQ(AfterStep(out, "raw:PORT 127,0,0,1,200,10"), "! 501 Use EPRT on this connection.");
  EXPECT_EQ(AfterStep(out, "raw:PASV"), "! 425 Use EPSV on this connection.");
  EXPECT_EQ(AfterStep(out, "raw:EPSV 1"), "! 522 Network protocol not supported, use (2).");
  EXPECT_THAT(AfterStep(out, "raw:EPSV 2"),
              ::testing::MatchesRegex("229 Entering Extended Passive Mode "
                                      "\\(\\|\\|\\|[0-9]+\\|\\)"));
  EXPECT_EQ(AfterStep(out, "raw:EPRT |2|::1|5000|"), "200 EPRT command successful.");
  // The unspecified address stands for the client's own.
  EXPECT_EQ(AfterStep(out, "raw:EPRT |2|::|5001|"), "200 EPRT command successful.");
  EXPECT_THAT(AfterStep(out, "raw:EPRT |2|::|1000|"), StartsWith("! 501 Data connections go only"));
  // The listener on ::1 takes no IPv4 client.
  EXPECT_THAT(Client("127.0.0.1", {}), Not(HasSubstr("220 ")));
}

}  // namespace
}  // namespace qh::test
