// Screenshots of the content wizard's small windows, for a person to look at:
// run under a virtual display, e.g.
//   xvfb-run -s "-screen 0 1024x768x24" qh_dialog_shots <folder to browse> <out prefix>
// Each window is shown as the wizard shows it and the whole screen is saved as
// <out prefix>-<name>.png.
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

#include "setup/dialogs/access_dialog.h"
#include "setup/dialogs/folder_chooser.h"
#include "setup/dialogs/search_progress.h"

namespace {

QString prefix;

void Settle() {
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 25);
    QThread::msleep(25);
  }
}

void Shoot(const char* name) {
  Settle();
  const QString file = prefix + "-" + name + ".png";
  QGuiApplication::primaryScreen()->grabWindow(0).save(file);
  std::printf("%s\n", qPrintable(file));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <folder to browse> <out prefix>\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  prefix = QString::fromLocal8Bit(argv[2]);

  qh::FolderChooser chooser;
  chooser.SetTexts("Select the folder to publish", "OK", "Cancel", "New Folder");
  chooser.SelectFolder(folder);
  chooser.show();
  chooser.tree()->expand(chooser.tree()->currentIndex());
  Shoot("folder-chooser");
  chooser.new_folder_button()->click();
  Shoot("folder-chooser-new-folder");
  QTimer::singleShot(600, [] { Shoot("folder-chooser-new-folder-again"); });
  QTimer::singleShot(2500, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w)) box->accept();
  });
  chooser.new_folder_button()->click();  // the name is taken: the message box
  chooser.hide();

  qh::AccessDialog access;
  access.setWindowTitle("Publish Holiday");
  access.SetAccessText("Who should be able to see this folder?");
  access.SetFolderName("Holiday 2004");
  access.SetFolderLocation(folder + "/Pictures/Holiday 2004/Scans from the old camera/Day one");
  access.show();
  Shoot("access-dialog");
  access.levels()->showPopup();
  Shoot("access-dialog-levels");
  access.levels()->hidePopup();
  access.levels()->setCurrentIndex(2);
  access.hide();
  access.SetFolderName("Music");
  access.SetFolderLocation(folder + "/Music");
  access.show();
  Shoot("access-dialog-second-use");
  access.hide();

  // A search of the whole machine, caught while it runs, then cancelled.
  qh::TAutoPublish finder(qh::SystemPlaces{});
  qh::SearchProgressDialog search(finder, std::vector<std::string>{"/"});
  search.SetTexts("Searching for content", "Folders searched: %1", "Cancel");
  QTimer::singleShot(300, [&] {
    Shoot("search-progress");
    search.cancel_button()->click();
  });
  const int result = search.exec();
  std::printf("search %s after %zu findings\n", result == QDialog::Accepted ? "ended" : "cancelled",
              finder.RawFindings().size());
  return 0;
}
