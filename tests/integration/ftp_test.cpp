// The FTP service of the installed qhservice, driven by real clients: Python's
// ftplib (tests/integration/ftp_client.py), lftp and raw control connections.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "common/access/password.h"
#include "server_harness.h"

namespace qh::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// Drives the installed service's FTP listener end to end and checks replies, files on disk and log
// files against what each test expects. FtpServiceTest::Start writes a settings record, folder
// records and user records through the harness, starts the server and then polls server.out until
// the listening port appears. Tests then talk to that port in three ways: the Python client
// (Client, one command-line argument per step), lftp scripts (Lftp), or raw sockets (Control,
// ConnectFrom) for traffic a normal client would not send. AfterStep finds the reply to one step
// in the client's output. RandomBytes below uses the fixed seed 42, so a given size yields the
// same bytes on every run and in every test.
std::string RandomBytes(size_t size) {
  std::mt19937 random(42);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// A raw control connection, for what no well-behaved client would send.
class Control {
 public:
  // From source (a loopback address such as "127.0.0.2") when one is given.
  explicit Control(int port, const char* source = nullptr) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A 5-second receive timeout, so that Reply and ReadAll return instead of blocking forever on
    // a silent server.
    timeval tv{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    // If source does not parse, it is ignored and the socket connects from the default address. If
    // it parses but bind fails, the constructor returns early, so connected_ stays false and no
    // connection is made.
    if (source && ::inet_pton(AF_INET, source, &from.sin_addr) == 1 &&
        ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)
      return;
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  // Signs in with USER and PASS; the reply to PASS.
  std::string SignIn(const std::string& user, const std::string& password) {
    // The reply to USER is read and thrown away; only the PASS reply is returned.
    Command("USER " + user);
    return Command("PASS " + password);
  }
  // The descriptor is closed even when bind or connect failed, because the socket itself was
  // created in the initializer.
  ~Control() { ::close(fd_); }
  // MSG_NOSIGNAL keeps a send to a connection the server has already closed from raising SIGPIPE
  // and killing the test process.
  void Send(const std::string& bytes) { (void)::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Everything until the server closes or falls silent for the timeout.
  std::string ReadAll() {
    // The loop ends on an orderly close (recv returns 0) or on any error, including the 5-second
    // receive timeout (recv returns -1).
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd_, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
    // Unread bytes of a cut-off client make the close a reset.
    closed_ = n == 0 || errno == ECONNRESET;
    // A timeout leaves closed_ false, so closed() reports true only when the server really ended
    // the connection.
    return out;
  }
  // The next whole reply ("ddd text", after any "ddd-" lines).
  std::string Reply() {
    // pending_ keeps bytes across calls, so a read that brings two replies serves the second one
    // on the next call.
    for (;;) {
      size_t end;
      while ((end = pending_.find("\r\n")) != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 2);
        // The final line of a reply has a space after its three-digit code; "ddd-" continuation
        // lines and lines shorter than four characters are dropped. For example, "211-Features"
        // then "211 End" returns "211 End".
        if (line.size() >= 4 && line[3] == ' ') return line;
      }
      char buf[4096];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      // Returned on close, error or receive timeout alike, and any partial line is left in
      // pending_.
      if (n <= 0) return "(closed)";
      pending_.append(buf, static_cast<size_t>(n));
    }
  }
  // Sends one command line with the CRLF ending that FTP requires and waits for its final reply.
  std::string Command(const std::string& line) {
    Send(line + "\r\n");
    return Reply();
  }
  bool connected() const { return connected_; }
  bool closed() const { return closed_; }

 private:
  // Created by the constructor even when no connection follows; owned and closed by the
  // destructor.
  int fd_;
  std::string pending_;
  bool connected_ = false;
  bool closed_ = false;
};

// A data connection to port from the given local address; -1 when refused.
int ConnectFrom(const char* source, int port) {
  // Opens a plain data-connection socket without the control protocol, so a test can knock on a
  // passive port from a chosen loopback address.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The same 5-second receive timeout as Control, so ReadToEnd on a connection the server never
  // closes ends after 5 seconds of silence.
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    // On a failed bind or connect the socket is closed here; the caller owns the descriptor only
    // when it is not -1.
    return -1;
  }
  return fd;
}

// Reads until close, error or timeout, then closes fd, so the caller must not use or close fd
// again.
std::string ReadToEnd(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

// Fixture shared by all tests; each test calls Start once with its own settings before it uses
// port_.
class FtpServiceTest : public ::testing::Test {
 protected:
  // ftp_fields goes inside the same settings record as the fixed fields, before its CRLF, so it
  // must hold only {name=value} fields.
  void Start(const std::string& ftp_fields, const std::string& folders, const std::string& users = "") {
    // With bindport=0 the port is not known in advance; the loop below recovers it from
    // server.out.
    harness_.WriteSettings("", "{const=ftpserverconf}{bindip=127.0.0.1}{bindport=0}{rootdir=[app]\\ftproot}" +
                                   ftp_fields + "\r\n");
    harness_.WriteFile("settings/ftpfolders.db.txt", folders);
    harness_.WriteFile("settings/user.db.txt", users);
    harness_.WriteFile("ftproot/readme.txt", "root file\n");
    // client holds the test's own files; upload is created so that the folder in kUpload exists
    // even when a test writes nothing into it.
    fs::create_directories(harness_.dir() / "client");
    fs::create_directories(harness_.dir() / "upload");
    harness_.Start();
    for (int i = 0; i < 500 && port_ == 0; ++i) {
      const std::string out = harness_.ReadFile("server.out");
      const size_t at = out.find("ftp://localhost:");
      if (at != std::string::npos) port_ = std::stoi(out.substr(at + 16));
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // An ASSERT inside a helper only ends Start itself, so a test that goes on after it would use
    // port 0.
    ASSERT_NE(port_, 0) << "the FTP listener did not start";
  }
  // Runs ftp_client.py with the steps; its whole output.
  std::string Client(const std::string& user, const std::string& password, const std::vector<std::string>& steps) {
    // Each argument is shell-quoted, and timeout 60 bounds a client that hangs. The output is
    // returned whatever the client's exit status.
    std::string command = "python3 " + ShellQuoted(QH_FTP_CLIENT) + " " + std::to_string(port_) + " " +
                          ShellQuoted(user) + " " + ShellQuoted(password);
    for (const std::string& s : steps) command += " " + ShellQuoted(s);
    // RunCommand's output is parsed by AfterStep, which looks for lines of the form "> step".
    return RunCommand("timeout 60 " + command);
  }
  // Signs in as anon with password x. One retry and a 10-second network timeout keep a failure
  // short, and the trailing quit makes lftp exit after the script.
  std::string Lftp(const std::string& script) {
    return RunCommand("timeout 60 lftp -u anon,x -p " + std::to_string(port_) + " -e " +
                      ShellQuoted("set net:max-retries 1; set net:timeout 10; " + script + "; quit") +
                      " 127.0.0.1");
  }
  // A file of the test's own, outside the program folder's FTP folders.
  std::string Local(const std::string& name) const { return (harness_.dir() / "client" / name).string(); }
  // The name is relative to the client folder, the same one Local points into.
  std::string ReadLocal(const std::string& name) const {
    return harness_.ReadFile("client/" + name);
  }
  void WriteLocal(const std::string& name, const std::string& bytes) const {
    harness_.WriteFile("client/" + name, bytes);
  }
  // The reply that follows a step in the client's output.
  static std::string AfterStep(const std::string& out, const std::string& step) {
    // Output lines look like "> step" followed by the reply line. The +3 skips the "> " and the
    // newline; for step "raw:NOOP" (8 characters) the reply starts 11 characters after the match.
    size_t at = out.find("> " + step + "\n");
    if (at == std::string::npos) return "(step missing)";
    at += step.size() + 3;
    // Only the first line after the step is returned, so a multi-line reply gives just its opening
    // line.
    return out.substr(at, out.find('\n', at) - at);
  }

  ServerHarness harness_;
  // 0 until Start has found the port; Start's polling loop stops as soon as this is non-zero.
  int port_ = 0;
};

// One CRLF-terminated folder record; ending each constant with CRLF lets a test join two of them
// into one folders file.
const char kMusic[] = "{virtual=music}{directory=[app]\\mp3}{type=download}{default=allow}\r\n";
const char kUpload[] = "{virtual=up}{directory=[app]\\upload}{type=fullaccess}{default=allow}\r\n";

// A download-type folder can be listed, entered and read, but the test expects writes into it and
// reads from the bare FTP root to be refused.
TEST_F(FtpServiceTest, MusicFolderIsListedEnteredAndReadButNotWritten) {
  harness_.WriteFile("mp3/rock/a.mp3", "rock song");
  Start("{ipdefault=allow}{iplist=}", kMusic);
  WriteLocal("x.mp3", "new");
  std::string out = Client("anybody", "anything",
                           {"list:", "raw:CWD music", "list:-al", "get:rock/a.mp3:" + Local("a.mp3"),
                            "put:" + Local("x.mp3") + ":x.mp3", "raw:CWD ..", "get:readme.txt:" + Local("r")});
  EXPECT_THAT(out, HasSubstr("220 ICS FTP Server ready."));
  EXPECT_THAT(out, HasSubstr("230 "));
  // The folder line has its size (0) and date where the real entries have them.
  EXPECT_THAT(out, ::testing::ContainsRegex("readme.txt\ndrwxrwxrwx   1 ftp      ftp               0 "
                                            "[A-Z][a-z][a-z] [ 0-9][0-9] [0-9][0-9]:[0-9][0-9] music\n"));
  EXPECT_THAT(AfterStep(out, "raw:CWD music"), HasSubstr("250 "));
  EXPECT_THAT(AfterStep(out, "list:-al"), ::testing::MatchesRegex("drwx.* rock"));
  EXPECT_EQ(ReadLocal("a.mp3"), "rock song");
  // Failed steps show up in the client output as "! " followed by the server's reply.
  EXPECT_EQ(AfterStep(out, "put:" + Local("x.mp3") + ":x.mp3"), "! 501 Access Denied");
  EXPECT_FALSE(fs::exists(harness_.dir() / "mp3/x.mp3"));
  EXPECT_THAT(AfterStep(out, "raw:CWD .."), HasSubstr("\"/\" is current directory"));
  EXPECT_EQ(AfterStep(out, "get:readme.txt:" + Local("r")), "! 501 Access Denied");
  // One log line for the download, with the virtual path and no placeholder left in it.
  std::string logs;
  // Every log file except signin.log is read together, so the test does not depend on what the
  // transfer log file is called.
  for (const auto& entry : fs::directory_iterator(harness_.dir() / "logs"))
    if (entry.path().filename() != "signin.log") logs += harness_.ReadFile("logs/" + entry.path().filename().string());
  // The logged path uses backslashes and the virtual folder name ("\music\rock\a.mp3"), not the
  // real directory.
  EXPECT_THAT(logs, ::testing::ContainsRegex("127.0.0.1 - anybody [0-9:]+ [0-9/]+ \"RETR \\\\music\\\\rock\\\\a.mp3\" 200"));
  EXPECT_THAT(logs, Not(HasSubstr("%")));
}

// With default=deny, only members of the listed group can enter the folder; the anonymous listing
// hides it entirely.
TEST_F(FtpServiceTest, DenyByDefaultLetsInOnlyTheFamilyAndRecordsHerLogin) {
  harness_.WriteFile("mp3/a.mp3", "song");
  Start("{ipdefault=allow}{iplist=}",
        "{virtual=music}{directory=[app]\\mp3}{type=download}{default=deny}{groups=family}\r\n",
        "{user=ann}{password=" + HashPassword("Secret") + "}{groups=family}\r\n");
  std::string anon = Client("anonymous", "guest", {"nlst:", "raw:CWD music"});
  EXPECT_THAT(anon, HasSubstr("> nlst:\nreadme.txt\n> raw:CWD music"));
  EXPECT_EQ(AfterStep(anon, "raw:CWD music"), "! 501 Access Denied");
  // A wrong password must neither open the folder nor write a lastlogin field to the user file.
  std::string wrong = Client("ann", "wrong", {"raw:CWD music"});
  EXPECT_EQ(AfterStep(wrong, "raw:CWD music"), "! 501 Access Denied");
  EXPECT_THAT(harness_.ReadFile("settings/user.db.txt"), Not(HasSubstr("lastlogin")));
  // The test expects "SECRET" to be accepted against a hash made from "Secret".
  std::string ann = Client("ann", "SECRET", {"nlst:", "raw:CWD music", "get:a.mp3:" + Local("a")});
  EXPECT_THAT(ann, HasSubstr("readme.txt\nmusic\n"));
  EXPECT_THAT(AfterStep(ann, "raw:CWD music"), HasSubstr("250 "));
  EXPECT_EQ(ReadLocal("a"), "song");
  EXPECT_THAT(harness_.ReadFile("settings/user.db.txt"), HasSubstr("{lastlogin="));
  // The user file keeps the hash, never the plain password.
  EXPECT_THAT(harness_.ReadFile("settings/user.db.txt"), Not(HasSubstr("Secret")));
}

TEST_F(FtpServiceTest, FolderOfAnotherTypeIsListedButCannotBeEntered) {
  // type=other is neither download nor upload nor fullaccess: the folder appears in the listing
  // but cannot be entered.
  Start("{ipdefault=allow}{iplist=}", "{virtual=misc}{directory=[app]\\misc}{type=other}{default=allow}\r\n");
  std::string out = Client("a", "b", {"nlst:", "raw:CWD misc"});
  EXPECT_THAT(out, HasSubstr("readme.txt\nmisc\n"));
  EXPECT_EQ(AfterStep(out, "raw:CWD misc"), "! 501 Access Denied");
}

TEST_F(FtpServiceTest, RefusedAddressMayLogInButReachesNothing) {
  harness_.WriteFile("mp3/a.mp3", "song");
  // ipdefault=deny with an empty iplist refuses every address. Sign-in still works, and so do PWD
  // and NOOP, which touch no folder.
  Start("{ipdefault=deny}{iplist=}", kMusic);
  std::string out = Client("a", "b", {"list:", "raw:CWD music", "get:/music/a.mp3:" + Local("a"), "raw:PWD",
                                      "raw:NOOP"});
  EXPECT_EQ(AfterStep(out, "list:"), "! 501 Access Denied");
  EXPECT_EQ(AfterStep(out, "raw:CWD music"), "! 501 Access Denied");
  EXPECT_EQ(AfterStep(out, "get:/music/a.mp3:" + Local("a")), "! 501 Access Denied");
  EXPECT_THAT(AfterStep(out, "raw:PWD"), HasSubstr("257 \"/\""));
  EXPECT_THAT(AfterStep(out, "raw:NOOP"), HasSubstr("200 "));
}

// Runs the same upload test twice, with the first client step set to "passive" or "active" by
// INSTANTIATE_TEST_SUITE_P below.
class FtpUploadTest : public FtpServiceTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FtpUploadTest, FilesAndFoldersRoundTripByteForByte) {
  Start("{ipdefault=allow}{iplist=}", kUpload);
  const std::string data = RandomBytes(700000);
  WriteLocal("data.bin", data);
  WriteLocal("tail.bin", "tail");
  // The upload is named Data.bin but downloaded as data.bin, so the test expects name lookup to
  // ignore case.
  std::string out = Client(
      "a", "b",
      {GetParam(), "raw:CWD up", "put:" + Local("data.bin") + ":Data.bin", "get:data.bin:" + Local("back.bin"),
       "get:data.bin:" + Local("rest.bin") + ":500000", "append:" + Local("tail.bin") + ":data.bin",
       "raw:SIZE data.bin", "raw:MDTM data.bin", "raw:MKD sub", "raw:RNFR data.bin", "raw:RNTO sub/moved.bin",
       "nlst:sub", "unique:" + Local("tail.bin"), "raw:DELE sub/moved.bin", "raw:RMD sub", "raw:RNFR nothing"});
  EXPECT_TRUE(ReadLocal("back.bin") == data);
  // The trailing ":500000" is a restart offset: 700000 - 500000 = 200000 bytes come back.
  EXPECT_EQ(ReadLocal("rest.bin").size(), 200000u);
  EXPECT_TRUE(ReadLocal("rest.bin") == data.substr(500000));
  // 700000 bytes plus the 4 bytes of "tail" appended by the append step give 700004.
  EXPECT_EQ(AfterStep(out, "raw:SIZE data.bin"), "213 700004");
  EXPECT_THAT(AfterStep(out, "raw:MDTM data.bin"), ::testing::MatchesRegex("213 20[0-9]{12}"));
  EXPECT_THAT(AfterStep(out, "raw:MKD sub"), HasSubstr("257 \"/up/sub\""));
  EXPECT_EQ(AfterStep(out, "nlst:sub"), "moved.bin");
  EXPECT_THAT(AfterStep(out, "raw:DELE sub/moved.bin"), HasSubstr("250 "));
  EXPECT_THAT(AfterStep(out, "raw:RMD sub"), HasSubstr("250 "));
  EXPECT_THAT(AfterStep(out, "raw:RNFR nothing"), HasSubstr("! 550 "));
  // The unique-name upload (STOU) of tail.bin is expected to land in the current folder under the
  // name "file".
  EXPECT_EQ(harness_.ReadFile("upload/file"), "tail");
  EXPECT_FALSE(fs::exists(harness_.dir() / "upload/sub"));
  EXPECT_THAT(out, Not(HasSubstr("Traceback")));
}

TEST_F(FtpServiceTest, AbortEndsADownloadAndTheSessionGoesOn) {
  // 64 << 20 is 64 MiB (67108864 bytes), large enough that the abort arrives before the transfer
  // ends.
  harness_.WriteFile("upload/big.bin", RandomBytes(64u << 20));
  Start("{ipdefault=allow}{iplist=}", kUpload);
  std::string out = Client("a", "b", {"abort:/up/big.bin", "raw:NOOP", "raw:SIZE /up/big.bin"});
  // The aborted transfer answers 426, then the ABOR itself answers 226; the file must stay whole,
  // as the SIZE step checks.
  EXPECT_THAT(out, HasSubstr("> abort:/up/big.bin\n426 "));
  EXPECT_THAT(out, HasSubstr("\n226 ABOR command successful.\n"));
  EXPECT_THAT(AfterStep(out, "raw:NOOP"), HasSubstr("200 "));
  EXPECT_EQ(AfterStep(out, "raw:SIZE /up/big.bin"), "213 67108864");
}

TEST_F(FtpServiceTest, ReloadBringsNewFoldersAndRules) {
  harness_.WriteFile("mp3/a.mp3", "song");
  Start("{ipdefault=allow}{iplist=}", kMusic);
  // Two separate sessions: the MLSD modify fact must equal the MDTM time, and substr(4) drops
  // MDTM's "213 " prefix.
  EXPECT_EQ(AfterStep(Client("a", "b", {"mlsd:/music"}), "mlsd:/music"), "type=file;size=4;modify=" +
            AfterStep(Client("a", "b", {"raw:MDTM /music/a.mp3"}), "raw:MDTM /music/a.mp3").substr(4) + "; a.mp3");
  harness_.WriteFile("settings/ftpfolders.db.txt",
                     "{virtual=songs}{directory=[app]\\mp3}{type=download}{default=allow}\r\n");
  // Asks the running server, over HTTP, to load its settings again after the folders file was
  // rewritten.
  harness_.Get("/?dataload=now", "Host: localhost\r\n");
  std::string out = Client("a", "b", {"nlst:", "raw:CWD music", "raw:SIZE /songs/a.mp3"});
  EXPECT_THAT(out, HasSubstr("> nlst:\nreadme.txt\nsongs\n> "));
  // After the reload the old virtual name is gone and the new one serves the same directory.
  EXPECT_EQ(AfterStep(out, "raw:CWD music"), "! 501 Access Denied");
  EXPECT_EQ(AfterStep(out, "raw:SIZE /songs/a.mp3"), "213 4");
}

INSTANTIATE_TEST_SUITE_P(DataConnections, FtpUploadTest, ::testing::Values("passive", "active"));

TEST_F(FtpServiceTest, NoPathLeavesItsFolder) {
  harness_.WriteFile("upload/in/f.txt", "inside");
  harness_.WriteFile("mp3/a.mp3", "song");
  Start("{ipdefault=allow}{iplist=}", std::string(kUpload) + kMusic);
  // A symbolic link inside the upload folder pointing outside it; following it must be refused
  // like any other escape.
  fs::create_directory_symlink("/etc", harness_.dir() / "upload/etc");
  const std::vector<std::string> escapes = {
      "get:../../../etc/passwd",   "get:/up/../../etc/passwd", "get:\\up\\..\\..\\etc\\passwd",
      "get:in/..\\../..//etc/passwd", "get:..%2f..%2fetc%2fpasswd", "get:%2e%2e/%2e%2e/etc/passwd",
      "get:etc/passwd",            "get:ETC/PASSWD",           "raw:SIZE etc/passwd",
      "raw:MDTM /up/etc/passwd",   "raw:CWD etc",              "list:etc",
      "raw:DELE ../music/a.mp3",   "raw:MKD ../../x",          "raw:RMD ../music",
      "raw:RNTO ../../y",          "raw:DELE /up",
  };
  std::vector<std::string> steps = {"raw:CWD up"};
  // rfind with position 0 is a prefix test: only get steps get a local target added.
  for (const std::string& e : escapes) steps.push_back(e.rfind("get:", 0) == 0 ? e + ":" + Local("got") : e);
  std::string out = Client("a", "b", steps);
  for (const std::string& step : steps)
    if (step != "raw:CWD up") {
      // Every step other than the first CWD must fail with a 5xx reply.
      EXPECT_THAT(AfterStep(out, step), ::testing::StartsWith("! 5")) << step;
    }
  EXPECT_THAT(out, Not(HasSubstr("root:")));
  // A download may have created the local file, but it must not hold system password data.
  EXPECT_FALSE(fs::exists(Local("got")) && ReadLocal("got").find("root:") != std::string::npos);
  EXPECT_TRUE(fs::exists(harness_.dir() / "mp3/a.mp3"));
  EXPECT_FALSE(fs::exists(harness_.dir() / "x"));
  EXPECT_THAT(Client("a", "b", {"nlst:/up"}), Not(HasSubstr("etc")));
}

TEST_F(FtpServiceTest, ActiveConnectionsGoOnlyToTheClientAndNoLowPort) {
  Start("{ipdefault=allow}{iplist=}", kUpload);
  // PORT encodes a host and a port as h1,h2,h3,h4,p1,p2, with port = p1*256 + p2. So "200,10" is
  // 51210, while "0,80" is port 80, a low port. Each refused address is not the client's own or
  // names a port below 1024.
  std::string out = Client("a", "b", {"raw:PORT 10,0,0,1,200,10", "raw:PORT 127,0,0,1,0,80",
                                      "raw:EPRT |1|192.168.7.7|5000|", "raw:EPRT |1|127.0.0.1|21|",
                                      "raw:PORT 127,0,0,1,200,10"});
  EXPECT_THAT(AfterStep(out, "raw:PORT 10,0,0,1,200,10"), ::testing::StartsWith("! 501"));
  EXPECT_THAT(AfterStep(out, "raw:PORT 127,0,0,1,0,80"), ::testing::StartsWith("! 501"));
  EXPECT_THAT(AfterStep(out, "raw:EPRT |1|192.168.7.7|5000|"), ::testing::StartsWith("! 501"));
  EXPECT_THAT(AfterStep(out, "raw:EPRT |1|127.0.0.1|21|"), ::testing::StartsWith("! 501"));
  EXPECT_THAT(AfterStep(out, "raw:PORT 127,0,0,1,200,10"), HasSubstr("200 "));
}

TEST_F(FtpServiceTest, PassiveConnectionsAreTakenOnlyFromTheClient) {
  harness_.WriteFile("upload/a.txt", "data");
  Start("{ipdefault=allow}{iplist=}", kUpload);
  Control control(port_);
  ASSERT_THAT(control.Reply(), HasSubstr("220 "));
  control.Command("USER a");
  ASSERT_THAT(control.Command("PASS b"), HasSubstr("230 "));
  const std::string pasv = control.Command("EPSV");
  ASSERT_THAT(pasv, HasSubstr("229 "));
  // An EPSV reply carries the port as "(|||port|)"; stoi reads the digits that follow "(|||".
  const int data_port = std::stoi(pasv.substr(pasv.find("(|||") + 4));
  // Another host (here another loopback address) is let in by the kernel and
  // dropped by the server, which keeps waiting for the client.
  int stranger = ConnectFrom("127.0.0.2", data_port);
  ASSERT_GE(stranger, 0);
  // The server closes the stranger's connection without sending anything, so ReadToEnd returns
  // empty.
  EXPECT_EQ(ReadToEnd(stranger), "");
  int own = ConnectFrom("127.0.0.1", data_port);
  ASSERT_GE(own, 0);
  // The listing goes over the connection from the client's own address, which is still waiting to
  // be used.
  EXPECT_THAT(control.Command("NLST /up"), HasSubstr("150 "));
  EXPECT_EQ(ReadToEnd(own), "a.txt\r\n");
  EXPECT_THAT(control.Reply(), HasSubstr("226 "));
  // Even a PORT to another loopback address is refused, since it is not the control connection's
  // address.
  EXPECT_THAT(control.Command("PORT 127,0,0,2,200,10"), HasSubstr("501 "));
}

TEST_F(FtpServiceTest, LftpTransfersInBothModesAndResumes) {
  Start("{ipdefault=allow}{iplist=}", kUpload);
  const std::string data = RandomBytes(1500000);
  WriteLocal("big.bin", data);
  WriteLocal("part.bin", data.substr(0, 400000));
  // One lftp session uploads, downloads in passive then active mode, and resumes part.bin from
  // 400000 bytes with get -c.
  std::string out = Lftp("set ftp:passive-mode on; cd up; put " + Local("big.bin") + " -o big.bin; get big.bin -o " +
                         Local("pasv.bin") + "; set ftp:passive-mode off; get big.bin -o " + Local("port.bin") +
                         "; get -c big.bin -o " + Local("part.bin") + "; cls -l");
  EXPECT_TRUE(harness_.ReadFile("upload/big.bin") == data);
  EXPECT_TRUE(ReadLocal("pasv.bin") == data);
  EXPECT_TRUE(ReadLocal("port.bin") == data);
  EXPECT_TRUE(ReadLocal("part.bin") == data);
  EXPECT_THAT(out, HasSubstr("1500000"));
}

TEST_F(FtpServiceTest, LimitsCloseLongLinesIdleClientsAndCrowds) {
  // The idle timeout is 1 second and at most 2 connections are allowed per address.
  Start("{ipdefault=allow}{iplist=}{idletimeout=1}{maxperaddress=2}", kUpload);
  {
    Control flood(port_);
    // A 10000-byte command line with no CRLF; the server must answer 500 and close instead of
    // buffering without end.
    flood.Send("USER " + std::string(10000, 'a'));
    std::string out = flood.ReadAll();
    EXPECT_THAT(out, HasSubstr("500 Command line too long."));
    EXPECT_TRUE(flood.closed());
  }
  // The flood's place is free once the server has ended its session; until
  // then a second connection is the third and is turned away: connect again
  // until both are greeted.
  std::unique_ptr<Control> first, second;
  std::string greeting;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // second is released before first, so both old connections are closed before a new pair is
  // opened. Retries for up to 10 seconds.
  do {
    second.reset();
    first.reset();
    first = std::make_unique<Control>(port_);
    second = std::make_unique<Control>(port_);
    ASSERT_THAT(first->Reply(), HasSubstr("220 "));
    greeting = second->Reply();
  } while (greeting.find("220 ") == std::string::npos && std::chrono::steady_clock::now() < give_up);
  ASSERT_THAT(greeting, HasSubstr("220 "));
  // Signed-in connections keep their places: a third one from the address is turned away.
  ASSERT_THAT(first->SignIn("a", "b"), HasSubstr("230 "));
  ASSERT_THAT(second->SignIn("a", "b"), HasSubstr("230 "));
  Control third(port_);
  EXPECT_THAT(third.ReadAll(), HasSubstr("421 Too many connections"));
  EXPECT_TRUE(third.closed());
  // A silent client is let go after the idle time.
  std::string idle = first->ReadAll() + first->ReadAll();
  EXPECT_THAT(idle, HasSubstr("421 Timeout."));
}

// Count of the non-overlapping occurrences of what in text.
size_t Occurrences(const std::string& text, const std::string& what) {
  // The search resumes after each match, so "aa" occurs twice in "aaaa", not three times.
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// Moves the calling thread (and so the server and clients it starts) into a
// network namespace of its own with loopback up, where every port is free:
// a fixed passive range can then be named without racing anything on the
// machine. Needs root; back to the machine's namespace when it goes.
class OwnNetwork {
 public:
  // The current namespace is opened before unshare, so the destructor can return the thread to it.
  OwnNetwork() : original_(::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC)) {
    // ok_ is false if the handle cannot be opened, if unshare fails (for example without root), or
    // if loopback cannot be brought up.
    ok_ = original_ >= 0 && ::unshare(CLONE_NEWNET) == 0 && LoopbackUp();
  }
  ~OwnNetwork() {
    // No handle means nothing to return to, and also nothing to close.
    if (original_ < 0) return;
    (void)::setns(original_, CLONE_NEWNET);
    ::close(original_);
  }
  bool ok() const { return ok_; }

 private:
  // A new network namespace starts with loopback down. The flags are read first so that setting
  // IFF_UP keeps the others, and nothing is set if the read failed.
  static bool LoopbackUp() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr{};
    std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "lo");
    bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    if (fd >= 0) ::close(fd);
    return up;
  }
  int original_;
  bool ok_ = false;
};

TEST_F(FtpServiceTest, SmallPassiveRangeServesTransfersBackToBack) {
  OwnNetwork network;
  // The skip comes before Start, so without root no server is started at all.
  if (!network.ok()) GTEST_SKIP() << "needs root for a network namespace of its own";
  for (int i = 0; i < 10; ++i) harness_.WriteFile("upload/tree/f" + std::to_string(i) + ".txt", "file " + std::to_string(i));
  // pasvportmin to pasvportmax gives four passive ports, 40000 to 40003.
  Start("{ipdefault=allow}{iplist=}{pasvportmin=40000}{pasvportmax=40003}", kUpload);
  // Every port of the range is used ten times over, each while the last
  // connection it served still waits out TIME_WAIT.
  std::vector<std::string> steps;
  // i % 10 cycles the 40 downloads over the ten files, each written to the same local target.
  for (int i = 0; i < 40; ++i) steps.push_back("get:/up/tree/f" + std::to_string(i % 10) + ".txt:" + Local("got"));
  const std::string out = Client("a", "b", steps);
  // Each of the 40 downloads must end with a 226 and none with 425 (data connection not opened).
  EXPECT_EQ(Occurrences(out, "\n226 Transfer complete."), 40u) << out;
  EXPECT_THAT(out, Not(HasSubstr("425 ")));
  // A mirroring client (one listing and ten downloads) right after: nothing left out.
  Lftp("mirror /up/tree " + Local("mirror"));
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(ReadLocal("mirror/f" + std::to_string(i) + ".txt"), "file " + std::to_string(i)) << i;
}

TEST_F(FtpServiceTest, OnlyWrongPasswordsOfRealUsersAreFailedSignIns) {
  harness_.WriteFile("mp3/a.mp3", "song");
  Start("{ipdefault=allow}{iplist=}", kMusic,
        "{user=ann}{password=" + HashPassword("Secret") + "}{groups=family}\r\n{user=bob}{groups=friends}\r\n");
  // A visitor fetching public files under any name, ten times over.
  for (int i = 0; i < 10; ++i)
    EXPECT_THAT(Client(i % 2 ? "anonymous" : "visitor" + std::to_string(i), "me@example.org",
                       {"get:/music/a.mp3:" + Local("a")}),
                HasSubstr("226 "));
  // bob has no password field, and ann signs in once rightly and once wrongly; only ann's wrong
  // password must be logged as a failure.
  Client("bob", "anything", {"raw:NOOP"});
  Client("ann", "Secret", {"raw:NOOP"});
  Client("ann", "guess", {"raw:NOOP"});
  const std::string log = harness_.ReadFile("logs/signin.log");
  EXPECT_EQ(Occurrences(log, "sign-in failed"), 1u) << log;
  EXPECT_THAT(log, HasSubstr("sign-in failed for user \"ann\" from 127.0.0.1\n"));
}

TEST_F(FtpServiceTest, MachineListingsAreOfferedAndUsed) {
  harness_.WriteFile("upload/a.txt", "data");
  Start("{ipdefault=allow}{iplist=}", kUpload);
  // FEAT is sent before and after OPTS MLST, so both the default and the changed set of facts are
  // seen.
  const std::string out = Client("a", "b", {"raw:FEAT", "raw:MLST /up/a.txt", "raw:MLST /", "raw:MLST /up/none",
                                            "raw:OPTS MLST type;modify;unknown;", "mlsd:/up", "raw:FEAT"});
  // A star marks a fact that is turned on. By default type, size and modify are all starred; after
  // OPTS, size loses its star.
  EXPECT_THAT(out, HasSubstr("\n MLST type*;size*;modify*;\n"));
  EXPECT_THAT(out, Not(HasSubstr(" MLSD\n")));
  EXPECT_THAT(out, ::testing::ContainsRegex("> raw:MLST /up/a.txt\n250-Listing /up/a.txt\n"
                                            " type=file;size=4;modify=20[0-9]{12}; /up/a.txt\n250 End."));
  EXPECT_THAT(out, ::testing::ContainsRegex("\n type=dir;modify=20[0-9]{12}; /\n"));
  EXPECT_THAT(AfterStep(out, "raw:MLST /up/none"), ::testing::StartsWith("! 550 "));
  // The unknown fact is dropped from the OPTS reply, and only type and modify stay on.
  EXPECT_EQ(AfterStep(out, "raw:OPTS MLST type;modify;unknown;"), "200 MLST OPTS type;modify;");
  EXPECT_THAT(AfterStep(out, "mlsd:/up"), ::testing::MatchesRegex("type=file;modify=20[0-9]{12}; a.txt"));
  EXPECT_THAT(out, HasSubstr("\n MLST type*;size;modify*;\n"));
  // lftp takes the offer: its listing comes from MLSD, with the real size.
  const std::string lftp = Lftp("debug 5; cls -l /up");
  EXPECT_THAT(lftp, HasSubstr("---> MLSD"));
  EXPECT_THAT(lftp, Not(HasSubstr("---> LIST")));
  // lftp shows the real size, 4, taken from MLSD rather than LIST.
  EXPECT_THAT(lftp, ::testing::ContainsRegex("\n4 [A-Z][a-z][a-z] .*/up/a.txt\n"));
}

TEST_F(FtpServiceTest, UploadOnlyFolderTakesNewNamesOnly) {
  harness_.WriteFile("drop/old.txt", "kept");
  // type=upload takes new files only: no overwrite, no append and no restart.
  Start("{ipdefault=allow}{iplist=}", "{virtual=drop}{directory=[app]\\drop}{type=upload}{default=allow}\r\n");
  WriteLocal("new.txt", "new");
  const std::string put = "put:" + Local("new.txt") + ":";
  // fresh.txt is uploaded twice; the second try must hit the existing file. OLD.TXT checks that
  // the name match ignores case, and REST 2 sets a restart offset before other.txt.
  const std::string out = Client("a", "b", {put + "/drop/fresh.txt", put + "/drop/old.txt", put + "/drop/OLD.TXT",
                                            put + "/drop/fresh.txt", "append:" + Local("new.txt") + ":/drop/old.txt",
                                            "raw:REST 2", put + "/drop/other.txt", "unique:" + Local("new.txt"),
                                            "raw:CWD /drop", "unique:" + Local("new.txt")});
  EXPECT_THAT(AfterStep(out, put + "/drop/fresh.txt"), HasSubstr("226 "));
  for (const std::string name : {"old.txt", "OLD.TXT"})
    EXPECT_EQ(AfterStep(out, put + "/drop/" + name),
              "! 550 /drop/" + name + ": A file of that name exists; this folder takes new files only.");
  // The repeat of the fresh.txt upload is checked through its second occurrence, since AfterStep
  // would find only the first.
  EXPECT_THAT(out, HasSubstr("> " + put + "/drop/fresh.txt\n! 550 /drop/fresh.txt: A file of that name exists"));
  EXPECT_THAT(AfterStep(out, "append:" + Local("new.txt") + ":/drop/old.txt"), HasSubstr("! 550 "));
  EXPECT_THAT(AfterStep(out, put + "/drop/other.txt"), HasSubstr("! 550 /drop/other.txt: This folder takes new files only"));
  EXPECT_EQ(harness_.ReadFile("drop/old.txt"), "kept");
  EXPECT_EQ(harness_.ReadFile("drop/fresh.txt"), "new");
  EXPECT_FALSE(fs::exists(harness_.dir() / "drop/other.txt"));
  // A unique name in the folder; none in the FTP root, which belongs to no folder.
  EXPECT_EQ(harness_.ReadFile("drop/file"), "new");
  EXPECT_EQ(AfterStep(out, "unique:" + Local("new.txt")), "! 501 Access Denied");
  EXPECT_FALSE(fs::exists(harness_.dir() / "ftproot/file"));
}

TEST_F(FtpServiceTest, ClientsThatDoNotSignInGoFirst) {
  // Four clients in all and two per address.
  Start("{ipdefault=allow}{iplist=}{maxclients=4}{maxperaddress=2}", kUpload);
  // Every slot taken by connections that never sign in, from two addresses.
  std::vector<std::unique_ptr<Control>> idle;
  for (const char* from : {"127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.3"}) {
    idle.push_back(std::make_unique<Control>(port_, from));
    ASSERT_THAT(idle.back()->Reply(), HasSubstr("220 "));
  }
  // A new client from elsewhere takes the place of the one that waited longest.
  Control fresh(port_, "127.0.0.4");
  ASSERT_THAT(fresh.Reply(), HasSubstr("220 "));
  EXPECT_THAT(fresh.SignIn("a", "b"), HasSubstr("230 "));
  EXPECT_THAT(idle[0]->ReadAll(), HasSubstr("421 "));
  EXPECT_TRUE(idle[0]->closed());
  // A third from an address that has used its share pushes out its own, not another's.
  Control more(port_, "127.0.0.3");
  ASSERT_THAT(more.Reply(), HasSubstr("220 "));
  EXPECT_THAT(idle[2]->ReadAll(), HasSubstr("421 "));
  EXPECT_THAT(idle[1]->Command("PWD"), HasSubstr("530 "));
  EXPECT_THAT(idle[3]->Command("PWD"), HasSubstr("530 "));
}

TEST_F(FtpServiceTest, ClientThatDoesNotSignInIsClosedAfterTheLoginTime) {
  // logintimeout=1 closes a connection that has not signed in after one second, but leaves
  // signed-in sessions alone.
  Start("{ipdefault=allow}{iplist=}{logintimeout=1}", kUpload);
  Control silent(port_);
  Control signed_in(port_);
  ASSERT_THAT(signed_in.Reply(), HasSubstr("220 "));
  ASSERT_THAT(signed_in.SignIn("a", "b"), HasSubstr("230 "));
  // silent never read its greeting, so ReadAll returns the 220 greeting and the 421 together.
  const std::string out = silent.ReadAll();
  EXPECT_THAT(out, HasSubstr("421 Login timeout."));
  EXPECT_TRUE(silent.closed());
  EXPECT_THAT(signed_in.Command("NOOP"), HasSubstr("200 "));
}

}  // namespace
}  // namespace qh::test
