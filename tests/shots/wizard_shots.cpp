// Screenshots of the content wizard, for a person to look at: every page, the
// access dialog of -p, the preview note, and the preview when a server runs.
// Run under a virtual display, e.g.
//   QH_REGISTRY_ROOT=<dir> xvfb-run -s "-screen 0 1280x800x24"
//       qh_wizard_shots <program folder> <folder to search> <out prefix>
// The program folder is an installed one (its settings are changed as the
// owner would change them). The whole screen is saved as <out prefix>-<name>.png.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "setup/wizard/content_wizard.h"
#include "setup/wizard/preview_note.h"

namespace {

using namespace qh::setup;

QString prefix;

void Settle(int rounds = 20) {
  for (int i = 0; i < rounds; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 25);
    QThread::msleep(25);
  }
}

void Shoot(const std::string& name, int rounds = 20) {
  Settle(rounds);
  const QString file = prefix + "-" + QString::fromStdString(name) + ".png";
  QGuiApplication::primaryScreen()->grabWindow(0).save(file);
  std::printf("%s\n", qPrintable(file));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <program folder> <folder to search> <out prefix>\n", argv[0]);
    return 2;
  }
  std::string folder = argv[1];
  if (folder.back() != '/') folder += '/';
  prefix = QString::fromLocal8Bit(argv[3]);

  ContentWizardSetup setup;
  setup.program_folder = folder;
  setup.args = {"-c"};
  setup.scan_roots = std::vector<std::string>{argv[2]};
  setup.preview_delay_ms = 0;
  // The notes are shot, then closed by their image as the owner would.
  setup.ask.note = [](const QString& text) {
    PreviewNote note;
    note.SetDescription(text);
    note.move(40, 480);
    static int shot = 0;
    QTimer::singleShot(1500, [&note] {
      Shoot("note-" + std::to_string(++shot));
      note.image()->click();
    });
    note.exec();
  };
  setup.ask.message = [](const QString& text) { std::printf("message: %s\n", qPrintable(text)); };
  ContentWizard wizard(std::move(setup));
  wizard.move(420, 60);
  wizard.show();
  wizard.raise();
  Shoot("preview", 120);  // the first show places the preview at the top left

  for (WizardPage page : AllPages()) {
    if (page == WizardPage::DoSearch || page == WizardPage::SearchResults ||
        page == WizardPage::HomePage || page == WizardPage::NetworkCheck)
      continue;
    wizard.ShowPage(page);
    if (page == WizardPage::WelcomeMsgForm || page == WizardPage::WelcomeDescForm) {
      wizard.ShowPage(BackFrom(page));
      wizard.Next();
    }
    wizard.raise();
    Shoot("page-" + PageName(page));
  }
  // The search: its page while it runs, then the results and the home page.
  wizard.ShowPage(WizardPage::SelectContent);
  wizard.detecttype()->setCurrentIndex(2);
  wizard.Search();
  Shoot("page-DoSearch", 2);
  while (wizard.searching()) Settle(1);
  wizard.raise();
  Shoot("page-searchresults");
  wizard.Next();
  wizard.raise();
  Shoot("page-homepage");
  wizard.NetworkCheck();
  wizard.ShowPage(WizardPage::NetworkCheck);
  wizard.raise();
  Shoot("page-networkcheck");
  wizard.Tour();
  return 0;
}
