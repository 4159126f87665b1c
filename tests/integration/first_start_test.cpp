// What a new owner meets first: a server that cannot serve says why and ends,
// and the administration forms neither save what was only looked at nor
// publish a folder that is not there.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/access/password.h"
#include "server_harness.h"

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
  EXPECT_EQ(server.ReadFile("settings/virtual.db.txt").find("-2"), std::string::npos);
}

}  // namespace
}  // namespace qh::test
