// What a new owner meets first: a server that cannot serve says why and ends,
// and the administration forms neither save what was only looked at nor
// publish a folder that is not there.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/access/password.h"
#include "server_harness.h"
#include "support/own_network.h"
#include "support/reserved_port.h"

namespace qh::test {
namespace {

// Runs a command and returns its exit status and everything it printed.
std::pair<int, std::string> RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  char buffer[512];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  const int status = pipe ? ::pclose(pipe) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Listens on 127.0.0.1:port (0 picks one) until destroyed; a port some other
// program already holds counts as taken as well.
class TakenPort {
 public:
  explicit TakenPort(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) ::listen(fd_, 1);
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~TakenPort() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

std::string RunServer(const ServerHarness& server, int& status) {
  const std::string env = "QH_REGISTRY_ROOT=" + (server.dir() / "registry").string() + " ";
  auto [code, out] = RunCommand(env + "timeout 20 " + (server.dir() / "qhservice").string() + " -a");
  status = code;
  return out;
}

TEST(FirstStart, BothPortsTakenEndsWithTheCauseAndTheSetting) {
  // Its own network, so that the 8080 held here is held by this test.
  if (!EnterOwnNetwork()) GTEST_SKIP() << "needs a network namespace of its own (root)";
  ServerHarness server;
  TakenPort chosen(0), fallback(8080);
  server.WriteSettings("{bindport=" + std::to_string(chosen.port()) + "}");
  int status = 0;
  const std::string out = RunServer(server, status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("port " + std::to_string(chosen.port()) + ": address in use"), std::string::npos)
      << out;
  EXPECT_NE(out.find("port 8080: address in use"), std::string::npos) << out;
  EXPECT_NE(out.find("{bindport="), std::string::npos) << out;
  EXPECT_NE(out.find("settings/system.db.txt"), std::string::npos) << out;
}

TEST(FirstStart, AFolderWithoutSettingsSaysHowToMakeOne) {
  ServerHarness server;
  std::filesystem::remove(server.dir() / "settings/system.db.txt");
  int status = 0;
  const std::string out = RunServer(server, status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("settings/system.db.txt is missing"), std::string::npos) << out;
  EXPECT_NE(out.find("cmake --install"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(server.dir() / "settings/system.db.txt"))
      << "nothing is made up in its place";
}

// Settings that cannot be used stop the server before it listens anywhere:
// the message names the file, the line and the field. (timeout 20 would end
// a server that started anyway with status 124.)
TEST(FirstStart, SettingsThatCannotBeUsedStopTheStartWithTheLineAndField) {
  const std::string ftp = "{const=ftpserverconf}{bindip=127.0.0.1}{bindport=0}\r\n";
  const std::string web = "{const=serverconf}{bindip=127.0.0.1}{bindport=0}";
  struct Case {
    std::string file, where, why;
  } cases[] = {
      {"const=serverconf}{bindip=127.0.0.1}{bindport=0}\r\n" + ftp, "line 1, field const:", "'{' missing"},
      {"{const=serverconf}{bindip=127.0.0.1{bindport=0}\r\n", "line 1, field bindip:", "'}' missing"},
      {web + "\r\n" + ftp + web + "\r\n", "line 3, field const:", "a second serverconf record (the first is on line 1)"},
      {web + "\r\nbindport=8081\r\n", "line 2, field bindport:", "is a '{' missing"},
      {"{const=serverconf}{bindip=127.0.0.1}{bindport=99999}\r\n", "line 1, field bindport:", "99999 is outside"},
      {"{const=serverconf}{bindip=127.0.0.1}{bindport=8o8o}\r\n", "line 1, field bindport:", "'8o8o' is not a port"},
      {"{const=serverconf}{bindip=127.0.0.1}{bindport=}\r\n", "line 1, field bindport:", "'' is not a port"},
      {web + "{httpsport=70000}\r\n", "line 1, field httpsport:", "70000 is outside"},
      {web + "\r\n{const=ftpserverconf}{bindip=127.0.0.1}{bindport=-21}\r\n", "line 2, field bindport:", "not a port"},
      {"{const=serverconf}{bindip=192.0.2.1}{bindport=0}\r\n", "line 1, field bindip:",
       "'192.0.2.1' is not an address of this machine"},
      {web + "\r\n{const=ftpserverconf}{bindip=home}{bindport=0}\r\n", "line 2, field bindip:",
       "not an address of this machine"},
  };
  for (const Case& c : cases) {
    ServerHarness server;
    server.WriteFile("settings/system.db.txt", c.file);
    int status = 0;
    const std::string out = RunServer(server, status);
    EXPECT_EQ(status, 1) << c.file << out;
    EXPECT_NE(out.find("settings/system.db.txt " + c.where), std::string::npos) << c.file << out;
    EXPECT_NE(out.find(c.why), std::string::npos) << c.file << out;
    EXPECT_EQ(out.find("serves"), std::string::npos) << "nothing listened: " << out;
  }
}

TEST(FirstStart, ShortHelpIsTheLongHelp) {
  ServerHarness server;
  const std::string program = (server.dir() / "qhservice").string();
  const auto [long_status, long_help] = RunCommand(program + " --help");
  const auto [short_status, short_help] = RunCommand(program + " -h");
  EXPECT_EQ(long_status, 0);
  EXPECT_EQ(short_status, 0);
  EXPECT_NE(long_help.find("usage: qhservice"), std::string::npos) << long_help;
  EXPECT_EQ(short_help, long_help);
}

// The text of the server's problem log (logs/server.log).
std::string ProblemLog(const ServerHarness& server) { return server.ReadFile("logs/server.log"); }

// Reads the FTP greeting on a loopback port; empty when nothing answers.
std::string FtpGreeting(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  std::string greeting;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buffer[256];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) greeting.assign(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return greeting;
}

// The port of the last "ftp: now listening on ... port N" line of the log; 0 when none.
int LoggedFtpPort(const std::string& log) {
  const size_t at = log.rfind("ftp: now listening on 127.0.0.1 port ");
  return at == std::string::npos ? 0 : std::atoi(log.c_str() + at + 37);
}

// A reload reads the settings again: a file that cannot be used is refused
// (logged, with its line) and the running settings stay; the FTP record is
// applied as it now stands: started, moved, stopped.
TEST(SettingsReload, ABadFileIsRefusedAndTheFtpRecordIsApplied) {
  ServerHarness server;
  server.WriteFile("www/index.html", "start page");
  server.WriteSettings("{firstrun=done}");
  server.Start();
  const auto reload = [&] { return server.Get("/?dataload=now", "Host: localhost\r\n"); };

  server.WriteSettings("{firstrun=done}{bindip=0.0.0.0}{bindport=99999}");
  EXPECT_EQ(ServerHarness::Body(reload()), "start page");
  EXPECT_NE(ProblemLog(server).find("settings/system.db.txt line 1, field bindport: 99999 is outside"),
            std::string::npos) << ProblemLog(server);
  EXPECT_NE(ProblemLog(server).find("The settings in use are kept."), std::string::npos);

  const std::string ftp = "{const=ftpserverconf}{bindip=127.0.0.1}{bindport=0}\r\n";
  server.WriteSettings("{firstrun=done}", ftp);
  reload();
  const int first = LoggedFtpPort(ProblemLog(server));
  ASSERT_NE(first, 0) << "an FTP record added by a reload starts FTP: " << ProblemLog(server);
  EXPECT_EQ(FtpGreeting(first).rfind("220", 0), 0u);

  const ReservedPort moved;
  server.WriteSettings("{firstrun=done}", "{const=ftpserverconf}{bindip=127.0.0.1}{bindport=" + moved.text() + "}\r\n");
  reload();
  EXPECT_EQ(LoggedFtpPort(ProblemLog(server)), moved.port());
  EXPECT_EQ(FtpGreeting(moved.port()).rfind("220", 0), 0u) << "the listener moved";
  EXPECT_EQ(FtpGreeting(first), "") << "and left its old port";

  server.WriteSettings("{firstrun=done}");
  reload();
  EXPECT_NE(ProblemLog(server).find("ftp: stopped"), std::string::npos);
  EXPECT_EQ(FtpGreeting(moved.port()), "");
}

// FTP on a port another program holds: the server says so on its error
// output and in its log, and the web side serves.
TEST(FirstStart, AnFtpPortInUseIsReportedAndTheWebSideServes) {
  ServerHarness server;
  TakenPort taken(0);
  server.WriteFile("www/index.html", "start page");
  server.WriteSettings("{firstrun=done}", "{const=ftpserverconf}{bindip=127.0.0.1}{bindport=" +
                                              std::to_string(taken.port()) + "}\r\n");
  // Read the output until the report and the web side's address have come; the server is then stopped.
  const std::string env = "QH_REGISTRY_ROOT=" + (server.dir() / "registry").string() + " ";
  FILE* pipe = ::popen(("sh -c 'echo $$; " + env + "exec timeout 60 " +
                        (server.dir() / "qhservice").string() + " -a' 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[1024];
  const pid_t pid = std::fgets(line, sizeof line, pipe) ? std::atoi(line) : 0;
  std::string out;
  while (std::fgets(line, sizeof line, pipe)) {
    out += line;
    if (out.find("ftp: cannot listen") != std::string::npos &&
        out.find("Quillhaven serves ") != std::string::npos)
      break;
  }
  if (pid > 0) ::kill(pid, SIGTERM);
  ::pclose(pipe);
  const std::string want = "127.0.0.1 port " + std::to_string(taken.port()) + ": address in use";
  EXPECT_NE(out.find("qhservice: ftp: cannot listen for FTP: " + want), std::string::npos) << out;
  EXPECT_NE(out.find("Quillhaven serves "), std::string::npos) << "the web side: " << out;
  EXPECT_NE(ProblemLog(server).find(want), std::string::npos) << ProblemLog(server);
}

class AdminFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.WriteFile("settings/user.db.txt",
                     "{user=root}{password=" + HashPassword("x") + "}{groups=admin}\r\n");
    server.WriteFile("settings/virtual.db.txt", "");
    server.Start();
  }
  std::string Post(const std::string& body) const {
    return server.Send("POST /cmd/defaultform HTTP/1.0\r\n" + root + "Content-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  static std::string Encoded(std::string path) {
    for (size_t at = 0; (at = path.find('/', at)) != std::string::npos; at += 3) path.replace(at, 1, "%2F");
    return path;
  }
  ServerHarness server;
  const std::string root = BasicAuth("root", "x");
};

// Looking at the new-record forms, as a crawler does, writes nothing: not even
// when a later save writes the table.
TEST_F(AdminFormsTest, OpeningANewRecordFormAddsNothing) {
  for (const char* path : {"/cmd/user-new", "/cmd/folder-new", "/cmd/ftpfolder-new"}) {
    const std::string form = server.Get(path, root);
    EXPECT_EQ(form.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << path;
    EXPECT_NE(form.find("VALUE=\"new\""), std::string::npos) << path << form;
  }
  const std::string content = (server.dir() / "content").string();
  std::filesystem::create_directories(content);
  const std::string answer = Post("direct=%2Fcmd%2Ffolders&redirect=%2Fcmd%2Ffolder&DATABASE=folders&RECORD=folders0"
                                  "&folders.virtual-0=pics&folders.directory-0=" + Encoded(content));
  EXPECT_EQ(answer.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << answer;
  const std::string saved = server.ReadFile("settings/virtual.db.txt");
  EXPECT_NE(saved.find("{virtual=pics}"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("{virtual=new}"), std::string::npos) << saved;
}

// A folder whose directory is missing comes back with its form and a message;
// it is saved only when the owner insists.
TEST_F(AdminFormsTest, AMissingDirectoryIsSavedOnlyWhenTheOwnerInsists) {
  const std::string missing = (server.dir() / "no-such-folder").string();
  const std::string body = "direct=%2Fcmd%2Ffolders&redirect=%2Fcmd%2Ffolder&DATABASE=folders&RECORD=folders0"
                           "&folders.virtual-0=trip&folders.directory-0=" + Encoded(missing);
  const std::string refused = Post(body);
  EXPECT_EQ(refused.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << refused;
  EXPECT_NE(refused.find("This folder does not exist on the computer."), std::string::npos) << refused;
  EXPECT_NE(refused.find("VALUE=\"" + missing + "\""), std::string::npos) << "what was typed stays";
  EXPECT_NE(refused.find("NAME=\"RECORD\" VALUE=\"folders0\""), std::string::npos);
  EXPECT_NE(refused.find("NAME=\"SAVEMISSING\""), std::string::npos);
  EXPECT_EQ(server.ReadFile("settings/virtual.db.txt").find("trip"), std::string::npos);

  Post(body + "&SAVEMISSING=yes");
  EXPECT_NE(server.ReadFile("settings/virtual.db.txt").find("{virtual=trip}"), std::string::npos);

  // An existing folder changed to a missing directory is turned back the same way.
  const std::string move = "direct=%2Fcmd%2Ffolders&redirect=%2Fcmd%2Ffolder&DATABASE=folders&RECORD=folders0"
                           "&folders.directory-0=" + Encoded(missing + "-2");
  EXPECT_NE(Post(move).find("SAVEMISSING"), std::string::npos);
  EXPECT_EQ(server.ReadFile("settings/virtual.db.txt").find(missing + "-2"), std::string::npos);
}

}  // namespace
}  // namespace qh::test
