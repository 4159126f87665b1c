// "qhsetup -p <path>" against a real qhservice on loopback: the access level
// is asked, the record written, the reload request reaches the server and the
// folder is served at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "integration/server_harness.h"
#include "setup/wizard/content_wizard.h"
#include "setup/wizard/preview.h"
#include "setup/wizard/reload_request.h"
#include "wizard_fixture.h"

namespace qh::setup {
namespace {

// Runs ContentWizard's -p publishing against a ServerHarness and checks what was asked, written,
// opened and served. Each test gets its own server, a temporary content folder and lists recording
// the calls made through the wizard's hooks.
class PublishFlagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("QH_TEST_PROGRAM_DIR")) GTEST_SKIP() << "no installed program folder";
    server = std::make_unique<::qh::test::ServerHarness>();
    server->Start();
    ::setenv("QH_REGISTRY_ROOT", (server->dir() / "registry").c_str(), 1);
  }

  // Runs the -p flow with the access level `level` (nothing: Cancel).
  void Publish(const std::vector<std::string>& args, std::optional<int> level) {
    ContentWizardSetup setup;
    // The server's folder stands as the program folder, given with a trailing '/'.
    setup.program_folder = server->dir().string() + "/";
    setup.args = args;
    // Instead of starting a browser, the preview records the address it was given.
    setup.preview = std::make_unique<BrowserPreview>(
        [this](const QString& address) { opened.push_back(address.toStdString()); });
    // No delay before the preview, so the test need not wait for it.
    setup.preview_delay_ms = 0;
    // Records caption, folder name and location joined with '|' and answers with level; nullopt
    // stands for Cancel.
    setup.ask.choose_access = [this, level](const QString& caption, const QString& name,
                                            const QString& location) -> std::optional<int> {
      asked.push_back(caption.toStdString() + "|" + name.toStdString() + "|" + location.toStdString());
      return level;
    };
    // Notes are dropped; only messages are kept for the checks.
    setup.ask.note = [](const QString&) {};
    setup.ask.message = [this](const QString& text) { messages.push_back(text.toStdString()); };
    ContentWizard wizard(std::move(setup));
    wizard.PublishCommandLineFolder();
    // The -p flow works without showing the wizard's window.
    EXPECT_FALSE(wizard.isVisible());
  }

  // Keeps only the status line, up to the first CRLF of the answer.
  std::string Status(const std::string& target) {
    const std::string answer = server->Get(target);
    return answer.substr(0, answer.find("\r\n"));
  }

  std::unique_ptr<::qh::test::ServerHarness> server;
  test::ProgramFolder content;
  std::vector<std::string> opened;
  std::vector<std::string> asked;
  std::vector<std::string> messages;
};

TEST_F(PublishFlagTest, AFolderWithBlanksIsPublishedAndServedAtOnce) {
  // Three pictures make My Pictures an album.
  for (int i = 0; i < 3; ++i) content.Write("My Pictures/p" + std::to_string(i) + ".jpg", "x");
  const std::string path = content.path() + "My Pictures";
  // Before publishing, the folder is not served.
  EXPECT_EQ(Status("/My%20Pictures/"), "HTTP/1.0 404 Not Found");

  // The path arrives as two arguments, as a file manager passes it.
  Publish({"-p", content.path() + "My", "Pictures"}, 2);
  // One question with the album caption, the name joined back from both arguments and the full
  // path.
  EXPECT_EQ(asked, (std::vector<std::string>{"Publish Picture Album|My Pictures|" + path}));
  // Level 2 is public: no groups and default allow.
  EXPECT_EQ(server->ReadFile("settings/virtual.db.txt"),
            "{virtual=My Pictures}{directory=" + path +
                "}{groups=}{users=}{default=allow}{type=album}\r\n");
  // The reload reached the server before anything else asked for the folder.
  const std::string album = server->Get("/My%20Pictures/");
  EXPECT_EQ(album.substr(0, album.find("\r\n")), "HTTP/1.0 200 OK");
  EXPECT_NE(album.find("p1.jpg"), std::string::npos);
  // The desktop's browser shows the new folder.
  ASSERT_EQ(opened.size(), 1u);
  // rfind at 0 tests that the address starts with this prefix; the time value after it varies.
  EXPECT_EQ(opened[0].rfind("http://localhost:" + std::to_string(server->port()) +
                                "/My%20Pictures/?dataload=now&time=", 0),
            0u);
  EXPECT_TRUE(messages.empty());
}

TEST_F(PublishFlagTest, ASavedWebPageIsPublishedAsItsFolderWithThePageAsIndex) {
  content.Write("saved/Holiday.htm", "<p>our holiday</p>");
  content.Write("saved/other.txt", "not shown as the index");
  // A page file is published as its folder, with the page named as the index.
  Publish({"-p", content.path() + "saved/Holiday.htm"}, 2);
  EXPECT_EQ(asked, (std::vector<std::string>{"Publish Web Folder|Holiday.htm|" + content.path() +
                                             "saved/Holiday.htm"}));
  EXPECT_EQ(server->ReadFile("settings/virtual.db.txt"),
            "{virtual=Holiday.htm}{directory=" + content.path() +
                "saved/}{groups=}{users=}{default=allow}{type=folder}{index=Holiday.htm}\r\n");
  // The folder's address serves the page's own text, not other.txt.
  EXPECT_EQ(::qh::test::ServerHarness::Body(server->Get("/Holiday.htm/")), "<p>our holiday</p>");
}

TEST_F(PublishFlagTest, OtherFilesCancelAndMissingPathsPublishNothing) {
  content.Write("notes.txt", "x");
  content.MakeFolder("kept");
  // A plain file and a missing path each end with a message and no question; Cancel at the level
  // question ends without a message.
  Publish({"-p", content.path() + "notes.txt"}, 2);
  Publish({"-p", content.path() + "missing"}, 2);
  Publish({"-p", content.path() + "kept"}, std::nullopt);
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(asked.size(), 1u);  // only the existing folder asked for a level
  // None of the three wrote to virtual.db.txt.
  EXPECT_EQ(server->ReadFile("settings/virtual.db.txt"), "");
  EXPECT_TRUE(opened.empty());
}

TEST_F(PublishFlagTest, TheReloadRequestNamesTheHostExactly) {
  // A browser's own request names the port and reloads nothing; ours does.
  content.Write("index.html", "late page");
  // The record is written straight to the file, so the server cannot serve it until it reloads.
  server->WriteFile("settings/virtual.db.txt", "{virtual=late}{directory=" + content.path() +
                                                   "}{groups=}{users=}{default=allow}{type=folder}\r\n");
  const std::string port = std::to_string(server->port());
  EXPECT_EQ(Status("/late/"), "HTTP/1.0 404 Not Found");
  server->Get("/?dataload=now", "Host: localhost:" + port + "\r\n");
  EXPECT_EQ(Status("/late/"), "HTTP/1.0 404 Not Found");
  // The wizard's request names the host as plain localhost, with no port.
  EXPECT_EQ(ReloadRequestText("/?dataload=now&time=1").rfind(
                "GET /?dataload=now&time=1 HTTP/1.0\r\nHost: localhost\r\n", 0),
            0u);
  EXPECT_TRUE(SendReloadRequest(port, "/?dataload=now&time=1"));
  EXPECT_EQ(::qh::test::ServerHarness::Body(server->Get("/late/")), "late page");
  // Port 1 and the non-numeric 80x both give false.
  EXPECT_FALSE(SendReloadRequest("1", "/?dataload=now", 1000));
  EXPECT_FALSE(SendReloadRequest("80x", "/?dataload=now", 1000));
}

}  // namespace
}  // namespace qh::setup
