/*
 * Drives the setup dialogs inside a real Qt event loop: MakeNewFolder's results, FolderChooser's
 * selection, new-folder button and OK/Cancel, and AccessDialog keeping its last level between
 * uses. A modal dialog is answered by queueing the action with WhenShown before exec, so the
 * action runs inside the dialog's own loop. Eventually pumps events until the file system model
 * has caught up with the disk.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <fstream>

#include "setup/dialogs/access_dialog.h"
#include "setup/dialogs/folder_chooser.h"
#include "setup/dialogs/new_folder.h"
#include "support/temp_folder_test.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;

// Runs `action` once the next modal loop has started.
void WhenShown(std::function<void()> action) {
  // A zero timeout fires on the next pass of the event loop, which is the modal loop exec starts
  // right after this call.
  QTimer::singleShot(0, std::move(action));
}

// Lets Qt work until `done` holds (at most two seconds).
template <typename Done>
bool Eventually(Done done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

class NewFolderTest : public TempFolderTest {};

TEST_F(NewFolderTest, OneFixedNameUnderAnExistingFolder) {
  Write("file.txt", "keep");
  EXPECT_EQ(MakeNewFolder(dir_.string()), NewFolderResult::Created);
  EXPECT_TRUE(fs::is_directory(dir_ / "New Folder"));
  EXPECT_EQ(MakeNewFolder(dir_.string() + "/"), NewFolderResult::Failed);  // the name is taken
  // A missing path, a file and an empty string all give NoFolder rather than Failed.
  EXPECT_EQ(MakeNewFolder(Path("missing")), NewFolderResult::NoFolder);
  EXPECT_EQ(MakeNewFolder(Path("file.txt")), NewFolderResult::NoFolder);
  EXPECT_EQ(MakeNewFolder(""), NewFolderResult::NoFolder);
  // A file named New Folder takes the name; the test then reads it back to see the file was left
  // as it was.
  Write("other/New Folder", "a file of that name");
  EXPECT_EQ(MakeNewFolder(Path("other")), NewFolderResult::Failed);
  std::ifstream kept(Path("other/New Folder"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "a file of that name");
}

class FolderChooserTest : public TempFolderTest {};

TEST_F(FolderChooserTest, ChoosesAFolderAndMakesOneNewFolderUnderIt) {
  fs::create_directory(dir_ / "Pictures");
  FolderChooser chooser;
  QStringList messages;
  // Failure messages are collected through the sink so the test can count and compare them.
  chooser.SetMessageSink([&](const QString& m) { messages << m; });
  chooser.SetTexts("Select a folder", "OK", "Cancel", "New folder");
  const QString pictures = QString::fromStdString(Path("Pictures"));
  chooser.SelectFolder(pictures);
  EXPECT_EQ(chooser.SelectedPath(), pictures);
  EXPECT_EQ(chooser.SelectedDisplayName(), "Pictures");
  EXPECT_EQ(chooser.windowTitle(), "Select a folder");

  // The button makes New Folder under the folder that is chosen.
  chooser.new_folder_button()->click();
  EXPECT_TRUE(fs::is_directory(dir_ / "Pictures/New Folder"));
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_EQ(chooser.SelectedPath(), pictures);  // the parent stays chosen...
  // The tree's model is a QFileSystemModel, which fills in rows asynchronously, hence Eventually
  // below.
  auto* model = static_cast<QFileSystemModel*>(chooser.tree()->model());
  const QModelIndex parent = model->index(pictures);
  EXPECT_TRUE(Eventually([&] { return model->rowCount(parent) == 1; }));  // ...and lists it
  EXPECT_EQ(model->fileName(model->index(0, 0, parent)), "New Folder");

  // The second click meets the existing name and reports one message.
  chooser.new_folder_button()->click();
  EXPECT_EQ(messages, QStringList{"unable to create new folder"});

  chooser.tree()->setCurrentIndex(QModelIndex());  // nothing chosen: nothing happens
  chooser.new_folder_button()->click();
  // Still one message: with no current index the click does nothing.
  EXPECT_EQ(messages.size(), 1);
}

TEST_F(FolderChooserTest, OkAndCancelGiveTheirResults) {
  FolderChooser chooser;
  // The buttons are found by their object names, OKBtn and CancelBtn.
  WhenShown([&] { chooser.findChild<QPushButton*>("OKBtn")->click(); });
  EXPECT_EQ(chooser.exec(), QDialog::Accepted);
  WhenShown([&] { chooser.findChild<QPushButton*>("CancelBtn")->click(); });
  EXPECT_EQ(chooser.exec(), QDialog::Rejected);
  EXPECT_TRUE(chooser.findChild<QPushButton*>("OKBtn")->isDefault());
  EXPECT_EQ(chooser.minimumSize(), chooser.maximumSize());  // a fixed-size dialog
}

TEST(AccessDialogTest, KeepsItsLastChoiceBetweenUses) {
  AccessDialog dialog;
  QComboBox* levels = dialog.levels();
  // ASSERT, so the item checks below never index past the end of the box.
  ASSERT_EQ(levels->count(), 3);
  EXPECT_EQ(levels->itemText(0), "Family Only");
  EXPECT_EQ(levels->itemText(1), "Family and Friends");
  EXPECT_EQ(levels->itemText(2), "Public");

  dialog.setWindowTitle("Publish Holiday");
  dialog.SetAccessText("Who may see this folder?");
  dialog.SetFolderName("Holiday");
  dialog.SetFolderLocation("/home/ann/Pictures/Holiday");
  WhenShown([&] {
    EXPECT_EQ(dialog.Choice(), 0);  // the first use starts at Family Only
    levels->setCurrentIndex(2);
    dialog.findChild<QPushButton*>("OKBtn")->click();
  });
  // ASSERT, because the second use relies on this one having been accepted with level 2.
  ASSERT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(dialog.Choice(), 2);

  // Only the folder name changes; the level box is left at its last choice.
  dialog.SetFolderName("Music");
  int seen = -1;
  WhenShown([&] {
    seen = dialog.Choice();
    dialog.findChild<QPushButton*>("CancelBtn")->click();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_EQ(seen, 2);  // the next folder starts at the last choice
  EXPECT_EQ(dialog.findChild<QLabel*>("foldername")->text(), "Music");
  EXPECT_TRUE(dialog.findChild<QLabel*>("folderlocation")->wordWrap());
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
}

}  // namespace
}  // namespace qh::test
