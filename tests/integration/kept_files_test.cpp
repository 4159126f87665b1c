// Files kept open between requests, against the running server: whatever
// happens to a file or its folder after it was kept, the next request gets
// what a file never kept would get.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "server_harness.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;

// One connection kept open across requests, as a browser keeps it.
class KeptConnection {
 public:
  explicit KeptConnection(int port) : fd_(ConnectLoopback(port)) {
    if (fd_ < 0) throw std::runtime_error("connect failed");
    timeval tv{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~KeptConnection() { ::close(fd_); }

  // The whole answer to a GET of path, head and body.
  std::string Get(const std::string& path) {
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
    if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
      return {};
    std::string answer;
    size_t head_end;
    while ((head_end = answer.find("\r\n\r\n")) == std::string::npos)
      if (!ReadMore(answer)) return answer;
    const size_t length_at = answer.find("Content-Length: ");
    const size_t length = length_at < head_end ? std::stoul(answer.substr(length_at + 16)) : 0;
    while (answer.size() < head_end + 4 + length)
      if (!ReadMore(answer)) break;
    return answer;
  }

 private:
  bool ReadMore(std::string& answer) {
    char buffer[65536];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    answer.append(buffer, static_cast<size_t>(n));
    return true;
  }
  int fd_;
};

std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Whether process pid has file open.
bool HoldsOpen(pid_t pid, const fs::path& file) {
  const fs::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : fs::directory_iterator(descriptors)) {
    std::error_code ec;
    if (fs::read_symlink(entry.path(), ec) == file) return true;
  }
  return false;
}

class KeptFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Run as root, the server would read a file whatever its mode: without
    // these two capabilities it obeys modes as a service account does. (For
    // the programs this test process starts from now on.)
    if (::geteuid() == 0) {
      ASSERT_EQ(::prctl(PR_CAPBSET_DROP, 1 /* CAP_DAC_OVERRIDE */, 0, 0, 0), 0);
      ASSERT_EQ(::prctl(PR_CAPBSET_DROP, 2 /* CAP_DAC_READ_SEARCH */, 0, 0, 0), 0);
    }
    www_ = server.dir() / "www";
  }

  ServerHarness server;
  fs::path www_;
};

TEST_F(KeptFilesTest, AnyChangeToAKeptFileOrItsWayIsSeenByTheNextRequest) {
  const fs::path outside = server.dir() / "outside/secret.txt";
  Write(outside, "secret");
  struct Case {
    const char* change;
    std::function<void(const fs::path& folder)> make;  // folder/sub/file.txt was kept
    std::string status, body;                          // what the next request gets
  };
  const Case cases[] = {
      {"rewritten in place, same size",
       [](const fs::path& d) {
         std::fstream(d / "sub/file.txt", std::ios::in | std::ios::out | std::ios::binary) << "NEW contents";
       },
       "200", "NEW contents"},
      {"replaced by a rename",
       [](const fs::path& d) {
         Write(d / "sub/file.tmp", "replacement");
         fs::rename(d / "sub/file.tmp", d / "sub/file.txt");
       },
       "200", "replacement"},
      {"deleted", [](const fs::path& d) { fs::remove(d / "sub/file.txt"); }, "404", ""},
      {"made unreadable",
       [](const fs::path& d) { fs::permissions(d / "sub/file.txt", fs::perms::none); }, "404", ""},
      {"written and made unreadable at once",
       [](const fs::path& d) {
         std::fstream(d / "sub/file.txt", std::ios::in | std::ios::out | std::ios::binary) << "NEW contents";
         fs::permissions(d / "sub/file.txt", fs::perms::none);
       },
       "404", ""},
      {"a link out swapped in",
       [&](const fs::path& d) {
         fs::create_symlink(outside, d / "sub/link.tmp");
         fs::rename(d / "sub/link.tmp", d / "sub/file.txt");
       },
       "404", ""},
      {"a link inside put in its place",
       [](const fs::path& d) {
         Write(d / "sub/other.txt", "the other file");
         fs::remove(d / "sub/file.txt");
         fs::create_symlink("other.txt", d / "sub/file.txt");
       },
       "200", "the other file"},
      {"its folder renamed and another made",
       [](const fs::path& d) {
         fs::rename(d / "sub", d / "sub-old");
         Write(d / "sub/file.txt", "in the new folder");
       },
       "200", "in the new folder"},
      {"its folder made unreadable", [](const fs::path& d) { fs::permissions(d / "sub", fs::perms::none); },
       "404", ""},
      {"a neighbour added", [](const fs::path& d) { Write(d / "sub/neighbour.txt", "n"); }, "200",
       "old contents"},
  };
  // Each case in a folder of its own, and its twin beside it: the same
  // change made to a file never asked for shows what the answer must be.
  for (size_t i = 0; i < std::size(cases); ++i)
    for (const char* twin : {"", "-twin"})
      Write(www_ / ("case" + std::to_string(i) + twin) / "sub/file.txt", "old contents");
  server.Start();
  KeptConnection browser(server.port());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.change);
    const std::string name = "case" + std::to_string(i);
    const std::string path = "/" + name + "/sub/file.txt";
    ASSERT_EQ(ServerHarness::Body(browser.Get(path)), "old contents");
    ASSERT_EQ(ServerHarness::Body(browser.Get(path)), "old contents");
    ASSERT_TRUE(HoldsOpen(server.pid(), www_ / name / "sub/file.txt")) << "kept between requests";
    c.make(www_ / name);
    c.make(www_ / (name + "-twin"));
    const std::string kept = browser.Get(path);
    const std::string twin = server.Get("/" + name + "-twin/sub/file.txt");
    // "HTTP/1.x " set aside: the twin is asked for over HTTP/1.0.
    EXPECT_EQ(StatusLine(kept).substr(9), StatusLine(twin).substr(9)) << kept;
    EXPECT_EQ(StatusLine(twin).substr(9, 3), c.status) << twin;
    if (c.status == "200") {
      EXPECT_EQ(ServerHarness::Body(kept), c.body);
      EXPECT_EQ(ServerHarness::Body(twin), c.body);
    }
    // A connection opened after the change is told the same.
    EXPECT_EQ(StatusLine(server.Get(path)), StatusLine(twin));
  }
}

// A folder no longer published after a reload holds no file of its open: a
// removable disk can be taken out once its folder is gone from the site.
TEST_F(KeptFilesTest, KeptFilesCloseWithTheirFolder) {
  const fs::path disk = server.dir() / "disk";
  Write(disk / "song.txt", "la la");
  server.WriteFile("settings/virtual.db.txt",
                   "{virtual=disk}{directory=" + disk.string() + "}{type=folder}{default=allow}\r\n");
  server.Start();
  KeptConnection browser(server.port());
  ASSERT_EQ(ServerHarness::Body(browser.Get("/disk/song.txt")), "la la");
  ASSERT_TRUE(HoldsOpen(server.pid(), disk / "song.txt"));
  server.WriteFile("settings/virtual.db.txt", "");
  server.Get("/?dataload=now", "Host: localhost\r\n");
  // Answered after the reload's request has let go of the settings before it.
  EXPECT_NE(StatusLine(browser.Get("/disk/song.txt")), "HTTP/1.1 200 OK");
  EXPECT_FALSE(HoldsOpen(server.pid(), disk / "song.txt"));
}

}  // namespace
}  // namespace qh::test
