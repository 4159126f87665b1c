// The folder chooser: a tree of the computer's folders, with OK, Cancel and a
// button that makes a "New Folder" under the chosen one. The caller sets the
// texts (from the language table), shows it modally and, on OK, reads the
// chosen folder's path and its name as the tree shows it.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QFileSystemModel;
class QPushButton;
class QTreeView;

namespace qh {

class FolderChooser : public QDialog {
 public:
  explicit FolderChooser(QWidget* parent = nullptr);

  // The window's caption and the texts of its three buttons.
  void SetTexts(const QString& caption, const QString& ok, const QString& cancel,
                const QString& new_folder);
  // Opens the tree at this folder and chooses it (the home folder at first).
  void SelectFolder(const QString& path);

  // The chosen folder's path; empty when nothing is chosen.
  QString SelectedPath() const;
  // The chosen folder's name as the tree shows it ("/" for the top).
  QString SelectedDisplayName() const;

  // What the new-folder button does (also called by the button).
  void MakeNewFolderUnderSelection();
  // Where the new-folder failure message goes; a message box unless set.
  void SetMessageSink(std::function<void(const QString&)> sink) { message_sink_ = std::move(sink); }

  QTreeView* tree() const { return tree_; }
  QPushButton* new_folder_button() const { return new_folder_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Opens the folders above the chosen one and scrolls it into view.
  void RevealSelection();

  QFileSystemModel* model_;
  QTreeView* tree_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QPushButton* new_folder_;
  std::function<void(const QString&)> message_sink_;
  QString reveal_;  // the folder chosen by SelectFolder, until the user presses on the tree
};

}  // namespace qh
