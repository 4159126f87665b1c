// Sign-in, log-out, access rules and folder resolution against the real server.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/access/password.h"
#include "common/records/records.h"
#include "server_harness.h"

namespace qh::test {
namespace {

// A 401 answer must begin with exactly these bytes; the tests check it as a prefix with rfind(...,
// 0) == 0, so any later header lines are free.
const char* const kUnauthorised = "HTTP/1.0 401 Access Denied\r\nWWW-Authenticate: Basic realm=\"quillhaven\"\r\n";

class AccessTest : public ::testing::Test {
 protected:
  // Runs before each test, which may write more files before calling Start. The folder table
  // covers each case: photos and plain allow everyone, family denies all but the family group, and
  // notann allows all but ann. Users: ann and root have hashed passwords, while bob's is stored as
  // clear text.
  void SetUp() override {
    std::string photos = (server.dir() / "content/photos").string();
    std::string plain = (server.dir() / "content/plain").string();
    server.WriteFile("content/photos/index.html", "photos index");
    server.WriteFile("content/photos/Beach.JPG", "jpeg bytes");
    server.WriteFile("content/plain/default.htm", "plain default");
    server.WriteFile("content/family/page.html", "family page");
    server.WriteFile("settings/virtual.db.txt",
                     "{virtual=photos}{directory=" + photos + "}{type=folder}{default=allow}\r\n"
                     "{virtual=plain}{directory=" + plain + "}{type=folder}{default=allow}\r\n"
                     "{virtual=family}{directory=" + (server.dir() / "content/family").string() +
                     "}{groups=family}{users=}{default=deny}{type=folder}\r\n"
                     "{virtual=notann}{directory=" + plain + "}{users=ann}{default=allow}\r\n");
    server.WriteFile("settings/user.db.txt",
                     "{user=ann}{password=" + HashPassword("Secret") + "}{groups=family}\r\n"
                     "{user=bob}{password=Plain}{groups=friends}\r\n"
                     "{user=root}{password=" + HashPassword("x") + "}{groups=admin}\r\n");
  }
  // Reads the user file fresh on each call and returns the whole {user=name} line up to its CRLF,
  // or an empty string when no such line exists, so tests see what the server wrote.
  std::string User(const std::string& name) {
    RecordTable users = {};
    std::string bytes = server.ReadFile("settings/user.db.txt");
    size_t at = bytes.find("{user=" + name + "}");
    return at == std::string::npos ? "" : bytes.substr(at, bytes.find("\r\n", at) - at);
  }
  // Only an HTTP/1.0 200 answer counts; a redirect or refusal does not.
  static bool Ok(const std::string& answer) { return answer.rfind("HTTP/1.0 200 OK\r\n", 0) == 0; }
  ServerHarness server;
};

TEST_F(AccessTest, SignInIsAskedForAndRecorded) {
  server.Start();
  // Without credentials the family folder answers 401 and names the path in its text.
  std::string refused = server.Get("/family/page.html");
  EXPECT_EQ(refused.rfind(kUnauthorised, 0), 0u) << refused;
  EXPECT_NE(refused.find("The requested URL /family/page.html requires user authentication."),
            std::string::npos);
  EXPECT_EQ(server.Get("/family/page.html", BasicAuth("ann", "wrong")).rfind(kUnauthorised, 0), 0u);
  // A refused HEAD gets the refusal's status and header lines, never a body.
  const std::string head = server.Send("HEAD /family/page.html HTTP/1.0\r\n\r\n");
  // The answer must end right after the header block's blank line.
  EXPECT_EQ(head.rfind(kUnauthorised, 0), 0u) << head;
  EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");

  // The name and password differ in case from the stored ones, and sign-in still succeeds.
  EXPECT_EQ(server.Body(server.Get("/family/page.html", BasicAuth("ANN", "sECRET"))), "family page");
  std::string ann = User("ann");
  // A successful sign-in writes a clastlogin field of 14 characters and a non-empty lastlogin.
  EXPECT_EQ(GetField(ann, "clastlogin").size(), 14u) << ann;
  EXPECT_FALSE(GetField(ann, "lastlogin").empty());

  // The tray manager's polls leave the times alone.
  std::string before = server.ReadFile("settings/user.db.txt");
  // Waits a second so any time written by the next request would differ from the stored one;
  // without it, a rewrite within the same second could leave the file byte for byte unchanged.
  sleep(1);
  EXPECT_TRUE(Ok(server.Get("/family/page.html?ustatus=lurk", BasicAuth("ann", "Secret"))));
  EXPECT_EQ(server.ReadFile("settings/user.db.txt"), before);
}

TEST_F(AccessTest, LogOutAsksForCredentialsOnceMore) {
  server.Start();
  const std::string ann = BasicAuth("ann", "Secret");
  EXPECT_TRUE(Ok(server.Get("/usr/logout", ann)));
  // Log-out marks the user's record with bounce=nexttime. The next request with the same
  // credentials is refused once and clears the mark, and the request after it succeeds.
  EXPECT_EQ(GetField(User("ann"), "bounce"), "nexttime");
  EXPECT_EQ(server.Get("/family/page.html", ann).rfind(kUnauthorised, 0), 0u);
  EXPECT_EQ(GetField(User("ann"), "bounce"), "");
  EXPECT_TRUE(Ok(server.Get("/family/page.html", ann)));
  // A visitor's log-out is answered too, and marks nobody.
  EXPECT_TRUE(Ok(server.Get("/usr/logout")));
}

TEST_F(AccessTest, RuleExceptionsReverseTheDefault) {
  server.Start();
  EXPECT_TRUE(Ok(server.Get("/notann/")));
  // ann is the listed exception on an allow-by-default folder, so her own sign-in turns her away.
  EXPECT_EQ(server.Get("/notann/", BasicAuth("ann", "Secret")).rfind(kUnauthorised, 0), 0u);
  // bob signs in correctly but is not in the family group.
  EXPECT_EQ(server.Get("/family/page.html", BasicAuth("bob", "plain")).rfind(kUnauthorised, 0), 0u);
}

TEST_F(AccessTest, ClearTextPasswordIsHashedOnFirstSignIn) {
  server.Start();
  // Before any sign-in, bob's password is still clear text in the file.
  EXPECT_EQ(GetField(User("bob"), "password"), "Plain");
  EXPECT_TRUE(Ok(server.Get("/notann/", BasicAuth("bob", "PLAIN"))));
  std::string stored = GetField(User("bob"), "password");
  EXPECT_TRUE(IsPasswordHash(stored)) << stored;
  // The stored hash is expected to verify the lowercase form, in line with sign-in ignoring case.
  EXPECT_TRUE(VerifyPassword(stored, "plain"));
  EXPECT_TRUE(Ok(server.Get("/notann/", BasicAuth("bob", "Plain"))));
}

TEST_F(AccessTest, AddressRuleForbidsEveryPath) {
  server.WriteSettings("{firstrun=done}{ipdefault=deny}{iplist=10.0.0.1}");
  server.Start();
  for (const char* path : {"/", "/photos/", "/nothing.html"}) {
    std::string answer = server.Get(path);
    EXPECT_EQ(answer.rfind("HTTP/1.0 403 Access Denied\r\nContent-Type: text/html; charset=utf-8\r\n", 0), 0u)
        << answer;
    EXPECT_EQ(answer.find("WWW-Authenticate"), std::string::npos);
  }
}

TEST_F(AccessTest, PreferencesPostChangesOnlyTheUsersOwnFields) {
  server.WriteFile("www/done.html", "saved");
  server.Start();
  auto post = [&](const std::string& body, const std::string& auth) {
    return server.Send("POST /usr/prefs HTTP/1.0\r\n" + auth + "Content-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body);
  };
  const std::string ann = BasicAuth("ann", "Secret");
  // Each body tries to change a field the user may not change: their groups, a record in another
  // table, or their user name. Each must be refused with 401 and leave both records as they were.
  for (const std::string& body :
       {std::string("database=user&direct=/done.html&user.groups-1=admin"),
        std::string("database=virtual&direct=/done.html&user.fullname-1=x"),
        std::string("database=user&direct=/done.html&user.user-1=bob")}) {
    EXPECT_EQ(post(body, ann).rfind("HTTP/1.0 401 Access Denied\r\n", 0), 0u) << body;
    // Signing in records its time; nothing else of the post is kept.
    EXPECT_EQ(GetField(User("ann"), "groups"), "family") << body;
    EXPECT_EQ(GetField(User("ann"), "fullname"), "") << body;
    EXPECT_EQ(GetField(User("bob"), "fullname"), "") << body;
  }
  // A wrong password is refused before the form is looked at.
  EXPECT_EQ(post("database=user&direct=/done.html&user.fullname-1=x", BasicAuth("ann", "bad"))
                .rfind("HTTP/1.0 401", 0),
            0u);

  // Form decoding turns + into a space and %23 into #. The direct field sends the answer to
  // /done.html, whose body is "saved".
  std::string answer = post(
      "database=user&direct=/done.html&user.fullname-1=Ann+Smith&user.textcolour-1=%23aa0000", ann);
  EXPECT_EQ(server.Body(answer), "saved") << answer;
  EXPECT_EQ(GetField(User("ann"), "fullname"), "Ann Smith");
  EXPECT_EQ(GetField(User("ann"), "textcolour"), "#aa0000");

  post("database=user&direct=/done.html&user.password-1=NewOne", ann);
  // A new password is stored hashed, and it verifies in lowercase.
  EXPECT_TRUE(VerifyPassword(GetField(User("ann"), "password"), "newone"));
}

TEST_F(AccessTest, FirstSegmentResolution) {
  // The default style names base as its parent, so a file missing from default is found in base. A
  // file in neither answers 404.
  server.WriteFile("styles/default/style.sheet.txt", "{section=parent}{name=base}\r\n");
  server.WriteFile("styles/base/only-in-base.gif", "base gif");
  server.WriteFile("usr/page-bob.htt", "bob's page");
  server.WriteFile("cmd/x.htt", "admin page");
  server.Start();
  EXPECT_EQ(server.Body(server.Get("/photos")), "photos index");
  EXPECT_EQ(server.Body(server.Get("/photos/")), "photos index");
  EXPECT_EQ(server.Body(server.Get("/PHOTOS/beach.jpg")), "jpeg bytes");
  EXPECT_EQ(server.Body(server.Get("/plain/")), "plain default");
  EXPECT_EQ(server.Body(server.Get("/styles/only-in-base.gif")), "base gif");
  // The 404 line is matched with its two spaces as they stand.
  EXPECT_NE(server.Get("/styles/none.gif").find("404  Not Found"), std::string::npos);
  // cmd needs the admin group: a visitor and ann are refused, and root gets the page.
  EXPECT_EQ(server.Get("/cmd/x.htt").rfind(kUnauthorised, 0), 0u);
  EXPECT_EQ(server.Get("/cmd/x.htt", BasicAuth("ann", "Secret")).rfind(kUnauthorised, 0), 0u);
  EXPECT_EQ(server.Body(server.Get("/cmd/x.htt", BasicAuth("root", "x"))), "admin page");
  // A built-in folder asked for as a folder answers its default document.
  server.WriteFile("cmd/index.html", "admin home");
  EXPECT_EQ(server.Body(server.Get("/cmd/", BasicAuth("root", "x"))), "admin home");
  // A page-<user>.htt file under usr is served only to the user it names; anyone else gets 404.
  EXPECT_EQ(server.Get("/usr/page-bob.htt", BasicAuth("ann", "Secret")).rfind("HTTP/1.0 404", 0), 0u);
  EXPECT_EQ(server.Body(server.Get("/usr/page-bob.htt", BasicAuth("bob", "Plain"))), "bob's page");
}

TEST_F(AccessTest, TraversalThroughEveryBuiltInSegmentStaysInside) {
  server.WriteFile("secret.txt", "top secret");
  server.Start();
  const std::string root = BasicAuth("root", "x");
  // Every segment is tried with plain, encoded and double-encoded parent steps, even as root.
  // secret.txt lies above all served folders, so its text must never appear.
  for (const char* segment : {"photos", "cmd", "usr", "usrm", "styles", "appwww", "faces", "msg",
                              "mobile", "nothing"}) {
    for (const char* tail : {"/../secret.txt", "/%2e%2e/secret.txt", "/%252e%252e/secret.txt",
                             "/..%252fsecret.txt", "/x/%252e%252e/%252e%252e/secret.txt"}) {
      std::string target = std::string("/") + segment + tail;
      std::string answer = server.Get(target, root);
      EXPECT_EQ(answer.find("top secret"), std::string::npos) << target;
    }
  }
}

TEST_F(AccessTest, FoldersPageListsWhatTheVisitorMayOpen) {
  server.WriteFile("settings/ftpfolders.db.txt", "{virtual=uploads}{default=allow}\r\n");
  server.Start();
  // Folder links use backslashes. The FTP link takes the host from the Host line without the HTTP
  // port, and a visitor gets no user name in it.
  std::string visitor = server.Body(server.Get("/dynamicfolders.html", "Host: home.example:8080\r\n"));
  EXPECT_NE(visitor.find("<A HREF=\"\\photos\\\"><IMG SRC=\"\\styles\\httpfolder.gif\""),
            std::string::npos) << visitor;
  EXPECT_EQ(visitor.find("\\family\\"), std::string::npos);
  EXPECT_NE(visitor.find("<A HREF=\"ftp://home.example/uploads\" target=\"_blank\">"),
            std::string::npos);
  std::string ann = server.Body(
      server.Get("/usr/folders", BasicAuth("ann", "Secret") + "Host: home.example\r\n"));
  EXPECT_NE(ann.find("\\family\\"), std::string::npos);
  EXPECT_NE(ann.find("ftp://ann@home.example/uploads"), std::string::npos);
  EXPECT_EQ(ann.find("Secret"), std::string::npos);
}

// The FTP listener here is on a port of its own (not 21): the links say which.
TEST_F(AccessTest, FtpLinksCarryTheFtpPort) {
  // bindport=0 lets the system choose the FTP port, so the test must learn it from the server's
  // output.
  server.WriteSettings("{firstrun=done}", "{const=ftpserverconf}{bindip=127.0.0.1}{bindport=0}"
                                          "{rootdir=[app]\\ftproot}\r\n");
  server.WriteFile("settings/ftpfolders.db.txt", "{virtual=uploads}{default=allow}\r\n");
  server.Start();
  // The server names the FTP listener's address on its output once it listens.
  std::string port;
  for (int i = 0; i < 500 && port.empty(); ++i) {
    const std::string out = server.ReadFile("server.out");
    const size_t at = out.find("ftp://localhost:");
    if (at != std::string::npos) port = out.substr(at + 16, out.find_first_not_of("0123456789", at + 16) - at - 16);
    else std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(port.empty()) << "the FTP listener did not start";
  ASSERT_NE(port, "21");
  const std::string page = server.Body(server.Get("/dynamicfolders.html", "Host: home.example:8080\r\n"));
  EXPECT_NE(page.find("<A HREF=\"ftp://home.example:" + port + "/uploads\""), std::string::npos) << page;
  // An IPv6 Host keeps its brackets, and the FTP port replaces the HTTP one.
  const std::string ipv6 = server.Body(server.Get("/dynamicfolders.html", "Host: [::1]:8080\r\n"));
  EXPECT_NE(ipv6.find("<A HREF=\"ftp://[::1]:" + port + "/uploads\""), std::string::npos) << ipv6;
}

}  // namespace
}  // namespace qh::test

namespace qh::test {
namespace {

// Returns the text after the first before up to the next after, or empty when before is absent.
// When after is missing, the rest of the text is returned. For example, Between("a=\"x\"", "a=\"",
// "\"") gives "x".
std::string Between(const std::string& text, const std::string& before, const std::string& after) {
  size_t start = text.find(before);
  if (start == std::string::npos) return {};
  start += before.size();
  return text.substr(start, text.find(after, start) - start);
}

// The administrator adds a user through the installed administration pages;
// the new user can sign in at once with a password that was stored hashed.
TEST_F(AccessTest, AdministratorAddsAUserThroughTheForms) {
  server.Start();
  const std::string root = BasicAuth("root", "x");
  std::string form = server.Get("/cmd/user-new", root);
  ASSERT_EQ(form.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << form;
  // The new-user form carries the record name to fill in a hidden RECORD field.
  const std::string record = Between(form, "NAME=\"RECORD\" VALUE=\"", "\"");
  ASSERT_FALSE(record.empty()) << form;
  // Drops the "user" prefix, so "user7" gives "7", which suffixes each field name the post sends,
  // such as user.user-7.
  const std::string n = record.substr(4);  // "user<n>"
  const std::string body = "direct=%2Fcmd%2Fusers&DATABASE=user&KEY=user&RECORD=" + record +
                           "&user.user-" + n + "=grandma&user.password-" + n +
                           "=Knit2&user.groups-" + n + "=family&user.enabled-" + n + "=enabled";
  std::string answer = server.Send("POST /cmd/defaultform HTTP/1.0\r\n" + root +
                                   "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(answer.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << answer;
  EXPECT_NE(answer.find("grandma"), std::string::npos);
  std::string grandma = User("grandma");
  EXPECT_TRUE(IsPasswordHash(GetField(grandma, "password"))) << grandma;
  // The password given when the user was added verifies in lowercase at sign-in.
  EXPECT_TRUE(Ok(server.Get("/family/page.html", BasicAuth("grandma", "knit2"))));

  // Nobody else may post the form.
  answer = server.Send("POST /cmd/defaultform HTTP/1.0\r\n" + BasicAuth("ann", "Secret") +
                       "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(answer.rfind("HTTP/1.0 401 Access Denied\r\n", 0), 0u) << answer;
}

}  // namespace
}  // namespace qh::test
