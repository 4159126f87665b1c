// Pictures of every page of the basic configuration dialog, for a look at
// layout and captions. Runs only when QH_SHOT_DIR names where they go:
//   QH_SHOT_DIR=/tmp/shots xvfb-run -s '-screen 0 1280x800x24'
//     build/tests/setup_dialog_tests --gtest_filter='*Screenshots*'
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <filesystem>

#include "../name_service_fixture.h"
#include "../setup_fixture.h"
#include "setup/ui/config_dialog.h"
#include "setup/ui/prompter.h"

namespace qh::setup::test {
namespace {

// Answers every box with yes and shows nothing, so the walk through the pages never stops at a
// box.
class SilentPrompter : public Prompter {
 public:
  void Inform(const QString&) override {}
  void Warn(const QString&, const QString&) override {}
  bool Confirm(const QString&) override { return true; }
  bool AskYesNo(const QString&, const QString&) override { return true; }
  void OpenAddress(const QString&) override {}
};

class ScreenshotsTest : public SetupFolderTest {};

// Skips unless QH_SHOT_DIR names a folder for the pictures.
TEST_F(ScreenshotsTest, EveryPage) {
  const char* shots = std::getenv("QH_SHOT_DIR");
  if (!shots) GTEST_SKIP() << "QH_SHOT_DIR is not set";
  LoopbackZone zone(Path("names.db.txt"));
  std::filesystem::create_directories(Path("prog/lang"));
  std::filesystem::copy_file(QH_SOURCE_DIR "/data/lang/english", Path("prog/lang/english"));
  // A second language file makes the language page the first page, so it can be photographed.
  std::filesystem::copy_file(QH_SOURCE_DIR "/data/lang/english", Path("prog/lang/english-uk"));
  Write("prog/build.txt", "{id=0.1.0}{description=Quillhaven}{nethelp=https://quillhaven.example/help/network.html}\r\n");
  // The first zone's name service does not answer, so the network advice shows.
  Write("prog/settings/system.db.txt",
        DeadZone().record + "\r\n" + zone.Record() + "\r\n");
  // Ignores every value the server registration records.
  ServerRegistration server(folder_, false, [](int) {});
  server.set_elevate(false);
  SilentPrompter prompter;
  const ReservedPorts reserved;
  const NetworkPorts ports = reserved.ports();
  // Each dialog gets 200 ms to lay out after show. Each picture then waits another 150 ms before
  // grab saves it as a PNG, named with its place in the walk.
  auto open = [&](std::vector<std::string> args) {
    ConfigDialogSetup setup{folder_, std::move(args), &server, RealFetcher(std::chrono::seconds(3)),
                            ports, false, "", &prompter};
    auto d = std::make_unique<ConfigDialog>(setup);
    d->show();
    QTest::qWait(200);
    return d;
  };
  auto shot = [&](ConfigDialog& d, const std::string& name) {
    QTest::qWait(150);
    d.grab().save(QString::fromStdString(std::string(shots) + "/setup-" + name + ".png"));
  };

  // Next, and the end of the work it started on its own thread.
  auto next = [](ConfigDialog& d) {
    d.Next();
    for (int i = 0; i < 3000 && d.busy(); ++i) QTest::qWait(10);
  };
  auto d = open({"-x"});
  shot(*d, "1-language");
  next(*d);
  d->findChild<QLineEdit*>("funame")->setText("ann");
  d->findChild<QLineEdit*>("fupass")->setText("Secret1");
  d->findChild<QLineEdit*>("temail")->setText("ann@home.test");
  shot(*d, "2-first-user");
  next(*d);
  shot(*d, "3-why-online");
  next(*d);
  d->findChild<QComboBox*>("conntype")->setCurrentIndex(1);
  shot(*d, "4-network");
  next(*d);
  shot(*d, "5-network-advice");
  next(*d);
  d->findChild<QLineEdit*>("sname")->setText("annshouse");
  // Picks the second entry in the zone list before the name page is photographed.
  d->findChild<QComboBox*>("slocation")->setCurrentIndex(1);
  shot(*d, "6-name");
  next(*d);
  shot(*d, "7-done");

  // Rewrites the system file with a registered name and UID, so the removal page opened with "-u"
  // has a name to show.
  Write("prog/settings/system.db.txt",
        zone.Record() + "\r\n{const=serverconf}{name=annshouse}{UID=0123}\r\n");
  auto removal = open({"-u"});
  shot(*removal, "8-remove-name");
}

}  // namespace
}  // namespace qh::setup::test
