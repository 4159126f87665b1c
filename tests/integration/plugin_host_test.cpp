// The plug-in host against the real server: a test library in its own plug-in
// folder, and the two plug-ins that ship with the program.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/access/password.h"
#include "server_harness.h"

namespace qh::test {
namespace {

class PluginHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.WriteFile("plugins/testplug/settings.plugin.txt",
                     "{record=server}{plugindll=libtestplug.so}\r\n{profile=security}{default=allow}\r\n");
    std::filesystem::copy_file(QH_TEST_PLUGIN, server.dir() / "plugins/testplug/libtestplug.so",
                               std::filesystem::copy_options::overwrite_existing);
    server.WriteFile("plugins/testplug/page.htt", "template for @:SYS.DATE:@");
    server.WriteFile("plugins/testplug/plain.txt", "a plain file");
    // A folder whose settings point outside it: nothing is loaded from there.
    server.WriteFile("plugins/sneaky/settings.plugin.txt",
                     "{record=server}{plugindll=../testplug/libtestplug.so}\r\n"
                     "{profile=security}{default=allow}\r\n");
    server.WriteFile("plugins/sneaky/stream", "static file of sneaky");
    server.WriteFile("settings/user.db.txt",
                     "{user=ann}{password=" + HashPassword("Secret") + "}{groups=family}\r\n"
                     "{user=root}{password=" + HashPassword("x") + "}{groups=admin}\r\n");
  }
  std::string Status(const std::string& target, const std::string& headers = "") {
    const std::string answer = server.Get(target, headers);
    return answer.substr(0, answer.find("\r\n"));
  }
  ServerHarness server;
};

TEST_F(PluginHostTest, EveryStatusAPlugInLeavesIsAnswered) {
  server.Start();
  struct Case {
    const char* target;
    const char* status_line;
  } cases[] = {
      {"/testplug/stream", "HTTP/1.0 200 OK"},
      {"/testplug/sendtext", "HTTP/1.0 200 OK"},
      {"/testplug/template", "HTTP/1.0 200 OK"},
      // A loaded plug-in that names no document: not found.
      {"/testplug/plain.txt", "HTTP/1.0 404 Not Found"},
      {"/testplug/notfound", "HTTP/1.0 404 Not Found"},
      {"/testplug/unauthorised", "HTTP/1.0 401 Access Denied"},
      {"/testplug/forbidden", "HTTP/1.0 403 Access Denied"},
      {"/testplug/fail", "HTTP/1.0 404 Not Found"},
      {"/testplug/throw", "HTTP/1.0 404 Not Found"},
      // A document outside the folders a plug-in may serve from is never served.
      {"/testplug/outside", "HTTP/1.0 404 Not Found"},
      {"/testplug/settings", "HTTP/1.0 404 Not Found"},
      {"/testplug/climb", "HTTP/1.0 404 Not Found"},
  };
  for (const Case& c : cases) EXPECT_EQ(Status(c.target), c.status_line) << c.target;
  EXPECT_EQ(server.Body(server.Get("/testplug/stream")), "users=2");
  EXPECT_EQ(server.Body(server.Get("/testplug/sendtext")), "sent");
  EXPECT_EQ(server.Body(server.Get("/testplug/template")).rfind("template for", 0), 0u);
  EXPECT_EQ(server.Get("/testplug/outside").find("root:"), std::string::npos);
  // A plug-in that claims the answer and writes nothing: the connection ends without one.
  EXPECT_EQ(server.Get("/testplug/empty"), "");
  // The server goes on after a plug-in that threw.
  EXPECT_EQ(Status("/testplug/stream"), "HTTP/1.0 200 OK");
}

TEST_F(PluginHostTest, LibrariesAreFoundOnlyUnderTheirExactFolderName) {
  server.Start();
  // Another spelling of the folder reaches its files, never its library.
  EXPECT_EQ(Status("/Testplug/stream"), "HTTP/1.0 404 Not Found");
  EXPECT_EQ(server.Body(server.Get("/Testplug/plain.txt")), "a plain file");
  // A plugindll that names a file outside its folder loads nothing.
  EXPECT_EQ(server.Body(server.Get("/sneaky/stream")), "static file of sneaky");
}

TEST_F(PluginHostTest, BodiesHeadsAndUserRecordsCrossTheBoundary) {
  server.Start();
  const std::string body("a\0b", 3);
  const std::string posted = server.Send(
      "POST /testplug/echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\n" + body);
  EXPECT_EQ(server.Body(posted), std::string("3:a\0b", 5));
  EXPECT_NE(posted.find("Connection: close\r\n"), std::string::npos) << posted;

  const std::string head = server.Send("HEAD /testplug/stream HTTP/1.0\r\n\r\n");
  EXPECT_EQ(head.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << head;
  EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");

  EXPECT_EQ(server.Body(server.Get("/testplug/touch", BasicAuth("ann", "Secret"))), "touched");
  EXPECT_NE(server.ReadFile("settings/user.db.txt").find("{visited=yes}"), std::string::npos);
}

TEST_F(PluginHostTest, DocumentsComeFromThePlugInsFolderOrAPublishedOne) {
  server.WriteFile("content/pub/shown.txt", "published");
  server.WriteFile("settings/virtual.db.txt", "{virtual=pub}{directory=[app]\\content\\pub}{type=folder}{default=allow}\r\n");
  server.Start();
  EXPECT_EQ(server.Body(server.Get("/testplug/published")), "published");
  EXPECT_EQ(server.Get("/testplug/settings").find("password"), std::string::npos);
}

// A returned record replaces only the signed-in user's own, and never his
// password, groups or enabled fields.
TEST_F(PluginHostTest, ReturnedRecordsChangeOnlyTheSignedInUserAndNotHisRights) {
  server.Start();
  const std::string before = server.ReadFile("settings/user.db.txt");
  EXPECT_EQ(server.Body(server.Get("/testplug/other", BasicAuth("ann", "Secret"))), "other");
  EXPECT_EQ(server.Body(server.Get("/testplug/other", BasicAuth("root", "wrong"))), "other");
  EXPECT_EQ(server.Body(server.Get("/testplug/promote")), "promoted");
  const std::string middle = server.ReadFile("settings/user.db.txt");
  // Only ann's sign-in stamps changed: nobody was visited, promoted or made admin.
  EXPECT_EQ(middle.substr(middle.find("\r\n")), before.substr(before.find("\r\n")));
  for (const char* mark : {"visited", "promoted", "{groups=admin}{"})
    EXPECT_EQ(middle.find(mark), std::string::npos) << mark;

  EXPECT_EQ(server.Body(server.Get("/testplug/promote", BasicAuth("ann", "Secret"))), "promoted");
  const std::string after = server.ReadFile("settings/user.db.txt");
  const std::string ann = after.substr(0, after.find("\r\n"));
  EXPECT_NE(ann.find("{promoted=yes}"), std::string::npos) << ann;
  EXPECT_NE(ann.find("{groups=family}"), std::string::npos) << ann;
  EXPECT_EQ(ann.find("admin"), std::string::npos) << ann;
  EXPECT_NE(ann.find("{password=$argon2id"), std::string::npos) << ann;
  EXPECT_EQ(after.substr(after.find("\r\n")), before.substr(before.find("\r\n")));
}

// The example plug-in, written from the contract header alone, in its own folder.
TEST_F(PluginHostTest, TheExamplePlugInAnswersFromTheHeaderAlone) {
  server.WriteFile("plugins/example/settings.plugin.txt",
                   "{record=server}{plugindll=libqhexample.so}\r\n{profile=security}{default=allow}\r\n");
  server.WriteFile("plugins/example/index.html", "the example's page");
  std::filesystem::copy_file(QH_EXAMPLE_PLUGIN, server.dir() / "plugins/example/libqhexample.so",
                             std::filesystem::copy_options::overwrite_existing);
  server.Start();
  EXPECT_EQ(server.Body(server.Get("/example/hello")), "Hello, visitor.\n");
  EXPECT_EQ(server.Body(server.Get("/example/hello", BasicAuth("ann", "Secret"))), "Hello, ann.\n");
  EXPECT_EQ(server.Body(server.Get("/example/hello", BasicAuth("ann", "wrong"))), "Hello, visitor.\n");
  EXPECT_EQ(server.Body(server.Get("/example/")), "the example's page");
  EXPECT_EQ(Status("/example/other"), "HTTP/1.0 404 Not Found");
  for (const char* count : {"1\n", "2\n"})
    EXPECT_EQ(server.Body(server.Send("POST /example/count HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n")),
              count);
}

TEST_F(PluginHostTest, TheListPageAndRunningWithoutPlugIns) {
  server.Start();
  const std::string list = server.Body(server.Get("/cmd/plugins", BasicAuth("root", "x")));
  for (const char* name : {"mobile", "mobilemsg", "rooms", "sneaky", "testplug"})
    EXPECT_NE(list.find(std::string("<A HREF=\"/") + name + "/_conf\">"), std::string::npos) << name;
  EXPECT_EQ(Status("/cmd/plugins"), "HTTP/1.0 401 Access Denied");
  EXPECT_NE(server.Body(server.Get("/rooms/index", BasicAuth("ann", "Secret"))).find("Lounge"),
            std::string::npos);
}

TEST_F(PluginHostTest, ForeignPagesCannotSendPlugInCommands) {
  server.Start();
  const std::string foreign = "Origin: http://evil.example\r\n";
  EXPECT_EQ(Status("/testplug/stream?roomname=Lounge", foreign), "HTTP/1.0 403 Access Denied");
  EXPECT_EQ(Status("/testplug/stream?roomname=Lounge", "Sec-Fetch-Site: cross-site\r\n"),
            "HTTP/1.0 403 Access Denied");
  // A plain link from elsewhere still opens the page; the site's own pages may send commands.
  EXPECT_EQ(Status("/testplug/stream", foreign), "HTTP/1.0 200 OK");
  EXPECT_EQ(Status("/testplug/stream?roomname=Lounge", "Host: x\r\nReferer: http://x/rooms/\r\n"),
            "HTTP/1.0 200 OK");
}

TEST_F(PluginHostTest, WithoutPlugInsTheirFoldersServeFilesOnly) {
  server.Start("-p");
  EXPECT_EQ(Status("/testplug/stream"), "HTTP/1.0 404 Not Found");
  EXPECT_EQ(server.Body(server.Get("/testplug/plain.txt")), "a plain file");
}

}  // namespace
}  // namespace qh::test
