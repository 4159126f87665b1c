// The HTTP side end to end: the real server on a copy of the program folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "server/http/answers.h"
#include "server_harness.h"
#include "support/own_network.h"

namespace qh::test {
namespace {

// Each test gets its own ServerHarness working on its own program folder. SetUp only writes files,
// so a test can add files or settings and then call Start itself. Settings written after Start are
// not seen until a reload, as the reload test shows.
class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // www/index.html is what "/" serves once the first run is done. www/x/y has no extension,
    // which the path and pipelining tests rely on.
    server.WriteFile("www/index.html", "<html>start</html>");
    server.WriteFile("www/a/b.html", "<p>b</p>");
    server.WriteFile("www/x/y", "why");
  }
  // Builds the exact 200 answer expected for a file. The header order is fixed because answers are
  // compared byte for byte: Content-Type, then Content-Length counting body bytes, then
  // Last-Modified.
  std::string FileAnswer(const std::string& version, const std::string& type,
                         const std::string& body, const std::string& relative) {
    // The date comes from the copy on disk, so it matches whatever time the file system recorded
    // when SetUp wrote the file.
    auto mtime = std::filesystem::last_write_time(server.dir() / relative);
    // file_clock's epoch may differ from the system clock's, so the time is converted with to_sys
    // before taking whole seconds for HttpDate.
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(mtime).time_since_epoch());
    return version + " 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nLast-Modified: " + HttpDate(secs.count()) +
           "\r\n\r\n" + body;
  }
  ServerHarness server;
};

// The status line repeats the request's version.
TEST_F(HttpTest, FileAnswersCarryTheRequestVersionTypeLengthAndDate) {
  server.Start();
  EXPECT_EQ(server.Send("GET /a/b.html HTTP/1.1\r\nHost: x\r\n\r\n"),
            FileAnswer("HTTP/1.1", "text/html", "<p>b</p>", "www/a/b.html"));
  // A request line with no version is answered as HTTP/1.0.
  EXPECT_EQ(server.Send("GET /a/b.html\r\n\r\n"),
            FileAnswer("HTTP/1.0", "text/html", "<p>b</p>", "www/a/b.html"));
  // Method and version are matched without regard to case, and the answer still says HTTP/1.1 in
  // capitals.
  EXPECT_EQ(server.Send("get /a/b.html http/1.1\r\nhost: x\r\n\r\n"),
            FileAnswer("HTTP/1.1", "text/html", "<p>b</p>", "www/a/b.html"));
  // HEAD gets GET's header lines, its Content-Length included, and no body.
  const std::string get = FileAnswer("HTTP/1.0", "text/html", "<p>b</p>", "www/a/b.html");
  // The body "<p>b</p>" is 8 bytes, so cutting 8 characters off the GET answer leaves exactly its
  // header lines and blank line.
  EXPECT_EQ(server.Send("HEAD /a/b.html HTTP/1.0\r\n\r\n"), get.substr(0, get.size() - 8));
}

// "pic.JPEG" shows that extensions are matched without regard to case. Both "noext" and "data.bin"
// fall to application/binary.
TEST_F(HttpTest, ContentTypeTableInItsOrder) {
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {
      {"report.css", "text/css"},           {"data.x", "application/excel"},
      {"song.mp3", "audio/mp3"},            {"data.g", "application/x-gzip"},
      {"pic.JPEG", "image/jpeg"},           {"notes.txt", "text/plain; charset=utf-8"},
      {"deck.wml", "text/vnd.wap.wml"},     {"noext", "application/binary"},
      {"clip.mov", "video/quicktime"},      {"main.cc", "text/plain; charset=utf-8"},
      {"app.js", "text/javascript"},        {"icon.svg", "image/svg+xml"},
      {"font.woff2", "font/woff2"},         {"photo.webp", "image/webp"},
      {"clip.mp4", "video/mp4"},            {"voice.opus", "audio/ogg"},
      {"tune.flac", "audio/flac"},          {"data.bin", "application/binary"},
  };
  // Each file holds a single "x", because only the Content-Type header is checked.
  for (const Case& c : cases) server.WriteFile(std::string("www/t/") + c.name, "x");
  server.Start();
  for (const Case& c : cases) {
    std::string answer = server.Get(std::string("/t/") + c.name);
    // The search includes the surrounding CRLFs, so "text/plain" cannot be satisfied by the longer
    // "text/plain; charset=utf-8", and the reverse cannot happen either.
    EXPECT_NE(answer.find(std::string("\r\nContent-Type: ") + c.type + "\r\n"), std::string::npos)
        << c.name << "\n" << answer;
  }
  // The installed style's own sheet and script (/styles/ names the site's style's folder).
  for (const char* target : {"/styles/pages.css", "/styles/pages.js"}) {
    const std::string answer = server.Get(target);
    // Get's requests come back as HTTP/1.0; 15 characters covers exactly "HTTP/1.0 200 OK".
    EXPECT_EQ(answer.substr(0, 15), "HTTP/1.0 200 OK") << target;
    // The expected type follows from the target's ending: .css gives text/css, and anything else
    // here (.js) gives text/javascript.
    EXPECT_NE(answer.find(std::string("\r\nContent-Type: text/") +
                          (std::string(target).ends_with(".css") ? "css" : "javascript") + "\r\n"),
              std::string::npos)
        << target << "\n" << answer.substr(0, 200);
  }
}

// A plain-text file says it is UTF-8 only when its beginning reads as UTF-8:
// browsers otherwise take it for windows-1252.
TEST_F(HttpTest, PlainTextDeclaresUtf8OnlyWhenItIsUtf8) {
  // The literal is split after \x9F because 'e' is a hex digit; without the split, \x9Fe would be
  // read as a single escape.
  const std::string accented = "Gr\xC3\xBC\xC3\x9F""e aus K\xC3\xB6ln \xE2\x80\x94 caf\xC3\xA9\n";
  // A sequence that straddles the end of what is read first still counts as UTF-8.
  std::string long_text(4095, 'a');
  // After 4095 'a' bytes, the two-byte sequence has its lead byte at index 4095 and its
  // continuation at 4096, so it sits across a 4096-byte boundary.
  long_text += "\xC3\xA9 and more";
  struct Case {
    const char* name;
    std::string bytes;
    const char* type;
  } cases[] = {
      {"utf8.txt", accented, "text/plain; charset=utf-8"},
      {"latin1.txt", "caf\xE9 cr\xE8me\n", "text/plain"},
      {"long.txt", long_text, "text/plain; charset=utf-8"},
      {"empty.txt", "", "text/plain; charset=utf-8"},
  };
  for (const Case& c : cases) server.WriteFile(std::string("www/t/") + c.name, c.bytes);
  server.Start();
  for (const Case& c : cases) {
    const std::string answer = server.Get(std::string("/t/") + c.name);
    EXPECT_NE(answer.find(std::string("\r\nContent-Type: ") + c.type + "\r\n"), std::string::npos)
        << c.name << "\n" << answer.substr(0, 200);
    // The body must come back unchanged, so checking the encoding affects only the header.
    EXPECT_EQ(server.Body(answer), c.bytes) << c.name;
  }
}

// All six targets must reach www/a/b.html. Backslashes act as slashes, empty and "." segments
// vanish, the ".." segments here (escaped or not) still leave /a in place, and case is ignored.
TEST_F(HttpTest, PathsAreCleanedBeforeMapping) {
  server.Start();
  for (const char* target : {"/a/../../b.html", "/a\\b.html", "/a//b.html", "/a/./b.html",
                             "/a/%2e%2e/../b.html", "/A/B.HTML"})
    EXPECT_EQ(HttpTest::server.Body(server.Get(target)), "<p>b</p>") << target;
  // A doubled slash is also collapsed in a file name that has no extension.
  EXPECT_EQ(server.Body(server.Get("/x//y")), "why");
}

TEST_F(HttpTest, EscapesThatSurviveTheFirstDecodingStayInsideTheRoot) {
  server.WriteFile("secret.txt", "top secret");
  server.Start();
  for (const char* target : {"/%252e%252e/secret.txt", "/a/%252e%252e%252f%252e%252e/secret.txt",
                             "/..", "/%252e%252e", "/%2e%2e/secret.txt", "/a/..%255csecret.txt"}) {
    std::string answer = server.Get(target);
    EXPECT_EQ(answer.find("top secret"), std::string::npos) << target;
    // rfind with a start position of 0 only matches at the beginning, so it serves as a prefix
    // test.
    EXPECT_EQ(answer.rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u) << target << answer;
  }
}

// The "plain" style's sheet gives only a section and a name. Methods other than GET and HEAD get
// the built-in 404 page in the request's version, while a missing file gets the site's page.
TEST_F(HttpTest, StandardAnswersByteForByte) {
  // A style that gives the not-found page no head of its own.
  server.WriteFile("styles/plain/style.sheet.txt", "{section=parent}{name=default}\r\n");
  // firstrun=done keeps the first-run page away, and style=plain selects the style written above.
  server.WriteSettings("{firstrun=done}{style=plain}");
  server.Start();
  const std::string builtin_body =
      "<HTML><HEAD><TITLE>404 Not Found</TITLE></HEAD><BODY><H1>404 Not Found</H1>The requested "
      "URL /gone was not found on this server.<P></BODY></HTML>\r\n";
  for (const char* method : {"PUT", "DELETE", "OPTIONS"})
    EXPECT_EQ(server.Send(std::string(method) + " /gone HTTP/1.1\r\nHost: h\r\n\r\n"),
              "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                  std::to_string(builtin_body.size()) + "\r\n\r\n" + builtin_body);

  // The site's page starts with NotFoundFiller, and Content-Length counts that filler as well. The
  // double space in "404  Not" is part of the expected bytes.
  std::string page = NotFoundFiller() +
                     "<HTML><HEAD><TITLE>Quillhaven File Not Found</TITLE></HEAD><BODY><H1>404  "
                     "Not Found</H1>The requested URL /no/such.html was not found on this "
                     "Quillhaven.<P></BODY></HTML>\r\n";
  // ASSERT rather than EXPECT stops the test here if the filler's length changes, before the
  // whole-answer comparison fails less clearly.
  ASSERT_EQ(NotFoundFiller().size(), 588u);
  EXPECT_EQ(server.Get("/no/such.html"),
            "HTTP/1.0 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                std::to_string(page.size()) + "\r\n\r\n" + page);
  // A visitor's path never enters a page as markup.
  EXPECT_NE(server.Get("/<script>x").find("/&lt;script&gt;x"), std::string::npos);
}

// Under the default style, the page's head carries a link to its sheet right after the title. Its
// position is found by skipping the filler.
TEST_F(HttpTest, TheDefaultStyleGivesTheNotFoundPageItsSheet) {
  server.Start();
  const std::string page = server.Body(server.Get("/no/such.html"));
  const std::string head =
      "<HTML><HEAD><TITLE>Quillhaven File Not Found</TITLE><link rel=\"stylesheet\" "
      "href=\"/styles/notfound.css\" />";
  EXPECT_EQ(page.substr(NotFoundFiller().size(), head.size()), head);
  EXPECT_NE(page.find("</HEAD><BODY><H1>404  Not Found</H1>The requested URL /no/such.html was not "
                      "found on this Quillhaven.<P></BODY></HTML>\r\n"),
            std::string::npos);
  // The sheet the page links to must itself be served with text/css.
  const std::string sheet = server.Get("/styles/notfound.css");
  EXPECT_EQ(sheet.substr(0, 15), "HTTP/1.0 200 OK");
  EXPECT_NE(sheet.find("Content-Type: text/css\r\n"), std::string::npos);
}

// With firstrun=run, the first "/" serves the language's first-run page and writes firstrun=done
// into settings/system.db.txt. The next "/" therefore serves www/index.html.
TEST_F(HttpTest, StartPageFirstRunThenBannerThenWelcome) {
  server.WriteSettings("{firstrun=run}{language=english}");
  server.WriteFile("lang-html/english.firstrun.html", "first run");
  server.WriteFile("styles/default/WelcomeDefault.htt", "welcome page");
  server.Start();
  EXPECT_EQ(server.Body(server.Get("/")), "first run");
  EXPECT_NE(server.ReadFile("settings/system.db.txt").find("{firstrun=done}"), std::string::npos);
  EXPECT_EQ(server.Body(server.Get("/")), "<html>start</html>");
  // The server is stopped before the settings are rewritten, so the next Start reads
  // loginbanner=hide.
  server.Stop();
  server.WriteSettings("{firstrun=done}{loginbanner=hide}");
  server.Start();
  std::string welcome = server.Get("/");
  // Content-Length is 12, the length of "welcome page", and the welcome page also carries two
  // no-cache headers.
  EXPECT_EQ(welcome,
            "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 12\r\nPragma: "
            "no-cache\r\nCache-Control: no-cache\r\n\r\nwelcome page");
}

// FLD.SYS takes a settings field, and PRM takes a query parameter, URL-decoded and then
// HTML-escaped. SYS.COUNTER shows the stored counter and raises it: 41 is shown and 42 stored,
// then 42 is shown and 43 stored.
TEST_F(HttpTest, TemplatesAreRenderedWithSettingsAndEscapedParameters) {
  server.WriteSettings("{firstrun=done}{welcomemsg=Hello all}{counter=41}");
  server.WriteFile("styles/default/WelcomeDefault.htt",
                   "<h1>@:FLD.SYS.welcomemsg:@</h1>@:PRM.who:@ #@:SYS.COUNTER:@");
  server.Start();
  EXPECT_EQ(server.Body(server.Get("/welcome?who=%3Cb%3Eyou")), "<h1>Hello all</h1>&lt;b&gt;you #41");
  EXPECT_EQ(server.Body(server.Get("/welcome?who=me")), "<h1>Hello all</h1>me #42");
  EXPECT_NE(server.ReadFile("settings/system.db.txt").find("{counter=43}"), std::string::npos);
}

TEST_F(HttpTest, WmlClientsGetTheWmlDeck) {
  server.WriteFile("www/mindex.wml", "<wml/>");
  server.Start();
  // An Accept header naming the WML type makes "/" serve www/mindex.wml with that type.
  std::string answer = server.Get("/", "Accept: text/vnd.wap.wml\r\n");
  EXPECT_EQ(server.Body(answer), "<wml/>");
  EXPECT_NE(answer.find("Content-Type: text/vnd.wap.wml\r\n"), std::string::npos);
}

// A signed-in client accepting both WML and XHTML gets a page from plugins/mobile. The User-Agent
// "NOKIA6230/2.0" picks record b's profile although its case differs. Without a match, the default
// profile is used, and ?xprofile=default overrides the agent.
TEST_F(HttpTest, MobileXhtmlClientsGetTheirProfilePage) {
  server.WriteFile("settings/user.db.txt", "{user=ann}{password=pw}\r\n");
  server.WriteFile("plugins/mobile/default.htt", "default profile");
  server.WriteFile("plugins/mobile/nokia.htt", "nokia profile");
  server.WriteFile("plugins/mobile/settings.plugin.txt",
                   "{record=a}{useragent=NA}{xprofile=never}\r\n"
                   "{record=b}{useragent=Nokia}{xprofile=nokia}\r\n");
  server.Start();
  const std::string mobile = "Accept: text/vnd.wap.wml, application/xhtml+xml\r\n" +
                             BasicAuth("ann", "pw");
  EXPECT_EQ(server.Body(server.Get("/", mobile)), "default profile");
  EXPECT_EQ(server.Body(server.Get("/", mobile + "User-Agent: NOKIA6230/2.0\r\n")), "nokia profile");
  EXPECT_EQ(server.Body(server.Get("/?xprofile=default", mobile + "User-Agent: Nokia\r\n")),
            "default profile");
  // The mobile folder belongs to signed-in users.
  EXPECT_EQ(server.Get("/", "Accept: text/vnd.wap.wml, application/xhtml+xml\r\n")
                .rfind("HTTP/1.0 401 Access Denied\r\n", 0),
            0u);
}

// A reload happens only when dataload=now comes with the host name localhost, whatever its port or
// case. The rootdir written after Start is unused until then. Both example.org and dataload=later
// leave the old root in place.
TEST_F(HttpTest, ReloadOnlyForExactlyLocalhostAndDataloadNow) {
  server.WriteFile("www2/a/b.html", "new root");
  server.Start();
  server.WriteSettings("{firstrun=done}{rootdir=[app]\\www2}");
  EXPECT_EQ(server.Body(server.Get("/a/b.html?dataload=now", "Host: localhost:8080\r\n")),
            "<p>b</p>");
  EXPECT_EQ(server.Body(server.Get("/a/b.html?dataload=now", "Host: example.org\r\n")),
            "<p>b</p>");
  EXPECT_EQ(server.Body(server.Get("/a/b.html?dataload=later", "Host: localhost\r\n")),
            "<p>b</p>");
  EXPECT_EQ(server.Body(server.Get("/a/b.html")), "<p>b</p>");
  // The reload request itself was mapped before the reload; the next one sees the new root.
  server.Get("/a/b.html?x=1&dataload=now", "Host: LocalHost\r\n");
  EXPECT_EQ(server.Body(server.Get("/a/b.html")), "new root");
}

TEST_F(HttpTest, BusyPortFallsBackTo8080AndTheRegistrySaysSo) {
  // Without a network namespace of its own, port 8080 may already be taken, and the fallback could
  // not be checked.
  if (!EnterOwnNetwork()) GTEST_SKIP() << "needs a network namespace of its own (root): 8080 may be taken";
  // The blocker binds port 0, so the system picks a free port. getsockname then reads that port
  // back, and the server is told to use it while it is busy.
  int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::listen(blocker, 1);
  socklen_t len = sizeof addr;
  ::getsockname(blocker, reinterpret_cast<sockaddr*>(&addr), &len);
  // sin_port is in network byte order, so ntohs gives the number the settings need.
  server.WriteSettings("{firstrun=done}{bindport=" + std::to_string(ntohs(addr.sin_port)) + "}");
  server.Start();
  EXPECT_EQ(server.RegistryPort(), "8080");
  EXPECT_EQ(server.Body(server.Get("/a/b.html")), "<p>b</p>");
  ::close(blocker);
}

// A 20000-byte target and 200 header lines each get 400. A Content-Length too large for 32 bits
// gets 413.
TEST_F(HttpTest, OversizedAndMalformedRequestsHurtNobodyElse) {
  server.Start();
  const std::string bad_request = "HTTP/1.0 400 Bad Request\r\n";
  EXPECT_EQ(server.Send("GET /" + std::string(20000, 'a') + " HTTP/1.0\r\n\r\n").rfind(bad_request, 0), 0u);
  std::string many;
  for (int i = 0; i < 200; ++i) many += "X-H" + std::to_string(i) + ": v\r\n";
  EXPECT_EQ(server.Send("GET / HTTP/1.0\r\n" + many + "\r\n").rfind(bad_request, 0), 0u);
  EXPECT_EQ(server.Send("POST /x HTTP/1.0\r\nContent-Length: 99999999999\r\n\r\n")
                .rfind("HTTP/1.0 413 Request Entity Too Large\r\n", 0),
            0u);
  // The junk covers every byte value from 0 to 255, including NUL, CR and LF. These answers are
  // ignored; only the closing Get matters, proving the server still serves others.
  std::string junk;
  for (int i = 0; i < 256; ++i) junk += static_cast<char>(i);
  server.Send(junk + "\r\n" + junk + "\r\n\r\n");
  server.Send("\r\n\r\n\r\n");
  server.Send("GET /%\r\nAuthorization: Basic %%%%\r\nContent-Length: x\r\n\r\n");
  EXPECT_EQ(server.Body(server.Get("/a/b.html")), "<p>b</p>");
}

TEST_F(HttpTest, CredentialsSplitAtTheFirstColonAndReachTheLog) {
  server.Start();
  // The password "se:cret" holds a colon, so the user name must be cut at the first colon, giving
  // "ann". The spaces after "Referer:" must not reach the log.
  server.Get("/missing.html", BasicAuth("ann", "se:cret") + "Referer:   http://r/\r\n");
  std::string log;
  // Every file in logs is read, so the test does not depend on the log file's name.
  for (auto& e : std::filesystem::directory_iterator(server.dir() / "logs"))
    log += server.ReadFile("logs/" + e.path().filename().string());
  EXPECT_NE(log.find("127.0.0.1 http://r/ ann "), std::string::npos) << log;
  EXPECT_NE(log.find(" \"GET /missing.html\" 404\r\n"), std::string::npos) << log;
}

// Pipelined requests on one connection are answered in order; the answer after
// which the server closes says so.
TEST_F(HttpTest, PersistentConnectionsAnswerPipelinedRequestsInOrder) {
  // Only GET sends this file's 100000 'z' bytes, so counting them tells HEAD and GET apart.
  server.WriteFile("www/big.bin", std::string(100000, 'z'));
  server.Start();
  // The fourth request asks to close, so the fifth is never answered. That leaves four status
  // lines.
  const std::string answer = server.Send(
      "GET /a/b.html HTTP/1.1\r\nHost: x\r\n\r\n"
      "HEAD /big.bin HTTP/1.1\r\nHost: h\r\n\r\n"
      "GET /big.bin HTTP/1.1\r\nHost: h\r\n\r\n"
      "GET /x/y HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"
      "GET /a/b.html HTTP/1.1\r\nHost: h\r\n\r\n");
  std::vector<size_t> starts;
  for (size_t at = answer.find("HTTP/1.1 "); at != std::string::npos; at = answer.find("HTTP/1.1 ", at + 1))
    starts.push_back(at);
  ASSERT_EQ(starts.size(), 4u) << answer.substr(0, 400);
  // One answer ends right where the next one's status line begins, with no stray bytes between
  // them.
  EXPECT_NE(answer.find("<p>b</p>HTTP/1.1 200 OK\r\n"), std::string::npos);
  // With the check below, this means "Connection: close" appears exactly once, on the fourth
  // answer.
  EXPECT_EQ(answer.find("Connection: close"), answer.rfind("Connection: close"));
  EXPECT_NE(answer.find("Connection: close\r\n\r\nwhy"), std::string::npos);
  // Nothing follows the body of the answer that closes the connection.
  EXPECT_EQ(answer.substr(answer.size() - 3), "why");
  EXPECT_EQ(std::count(answer.begin(), answer.end(), 'z'), 100000) << "HEAD sends no body";

  // HTTP/1.0 keeps the connection only when asked to, and says so.
  const std::string kept = server.Send("GET /x/y HTTP/1.0\r\nConnection: keep-alive\r\n\r\nGET /x/y HTTP/1.0\r\n\r\n");
  EXPECT_NE(kept.find("Connection: keep-alive\r\n\r\nwhyHTTP/1.0 200 OK\r\n"), std::string::npos) << kept;
}

// Bodies that cannot be framed are answered at once, without waiting for bytes.
TEST_F(HttpTest, MalformedBodiesAndVersionsAreAnsweredAtOnce) {
  // Each case must get its status within two seconds, not after a body that will never come.
  // Chunked bodies and HTTP/1.1 posts with no length get 411. Negative, non-numeric or conflicting
  // lengths get 400. An unknown version is answered as HTTP/1.0 with 400.
  server.Start();
  struct Case {
    const char* request;
    const char* status;
  } cases[] = {
      {"POST /usr/prefs HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", "HTTP/1.0 411 "},
      {"POST /usr/prefs HTTP/1.1\r\nHost: h\r\n\r\n", "HTTP/1.1 411 "},
      {"POST /usr/prefs HTTP/1.1\r\nHost: h\r\nContent-Length: -5\r\n\r\n", "HTTP/1.1 400 "},
      {"POST /usr/prefs HTTP/1.1\r\nHost: h\r\nContent-Length: x\r\n\r\n", "HTTP/1.1 400 "},
      {"POST /usr/prefs HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", "HTTP/1.1 400 "},
      {"GET /a/b.html HTTP/9.9<b>\r\n\r\n", "HTTP/1.0 400 "},
      {"GET /a/b.html FOO\r\n\r\n", "HTTP/1.0 400 "},
      // A NUL would cut the file name: b.html must not be served as a template.
      {"GET /a/b.html%00.htt HTTP/1.1\r\nHost: h\r\n\r\n", "HTTP/1.1 400 "},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const std::string answer = server.SendAndWait(c.request);
    EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.request << "\n" << answer;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.request;
    // Markup from the bad version text must never be repeated in the answer.
    EXPECT_EQ(answer.find("<b>"), std::string::npos);
  }
}

// A post is refused when its headers end: route, access and body limit are
// decided before a byte of the body is read.
TEST_F(HttpTest, PostsAreRefusedBeforeTheirBodyArrives) {
  // An unknown route gets 404 and a protected one gets 401. The 50000000-byte post still gets 401,
  // so the access refusal comes ahead of any size refusal.
  server.Start();
  struct Case {
    const char* request;
    const char* status;
  } cases[] = {
      {"POST /nowhere HTTP/1.1\r\nHost: h\r\nContent-Length: 1000\r\n\r\n", "HTTP/1.1 404 "},
      {"POST /cmd/defaultform HTTP/1.1\r\nHost: h\r\nContent-Length: 1000\r\n\r\n", "HTTP/1.1 401 "},
      {"POST /usr/prefs HTTP/1.1\r\nHost: h\r\nContent-Length: 50000000\r\n\r\n", "HTTP/1.1 401 "},
  };
  for (const Case& c : cases) {
    const std::string answer = server.SendAndWait(c.request);
    EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.request << "\n" << answer;
    // Each refusal must close the connection, because the announced body is left unread on it.
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
  }
}

}  // namespace
}  // namespace qh::test
