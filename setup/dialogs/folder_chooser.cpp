#include "setup/dialogs/folder_chooser.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "setup/dialogs/dialog_frame.h"
#include "setup/dialogs/new_folder.h"

namespace qh {

FolderChooser::FolderChooser(QWidget* parent) : QDialog(parent) {
  setObjectName("TOKBottomDlg");
  setWindowTitle("Dialog");
  model_ = new QFileSystemModel(this);
  // Folders only; hidden ones (programs' settings and caches) stay out of sight.
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  model_->setRootPath(QDir::rootPath());

  tree_ = new QTreeView(this);
  tree_->setObjectName("ShellTreeView1");
  tree_->setModel(model_);
  for (int column = 1; column < model_->columnCount(); ++column) tree_->hideColumn(column);
  tree_->setHeaderHidden(true);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setMinimumSize(320, 300);

  const OkCancelButtons buttons = AddOkCancel(*this);
  ok_ = buttons.ok;
  cancel_ = buttons.cancel;
  new_folder_ = buttons.box->addButton("New Folder", QDialogButtonBox::ActionRole);
  new_folder_->setObjectName("en_newfolder");
  new_folder_->setAutoDefault(false);
  connect(new_folder_, &QPushButton::clicked, this, [this] { MakeNewFolderUnderSelection(); });
  // The model reads folders in the background: the chosen folder can be shown
  // only once the folders above it have been read.
  // Only folders on the way to it count: loading what the user opens elsewhere
  // must not scroll the tree away.
  connect(model_, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
    if (reveal_.isEmpty() ||
        !(reveal_ == loaded || reveal_.startsWith(loaded.endsWith('/') ? loaded : loaded + '/')))
      return;
    // After the view has laid out the rows just read.
    QTimer::singleShot(0, this, [this] { RevealSelection(); });
  });
  // Once the user takes the tree in hand, it scrolls only where they take it.
  connect(tree_, &QTreeView::pressed, this, [this] { reveal_.clear(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tree_);
  layout->addWidget(buttons.box);

  SelectFolder(QDir::homePath());
}

void FolderChooser::SetTexts(const QString& caption, const QString& ok, const QString& cancel,
                             const QString& new_folder) {
  setWindowTitle(caption);
  ok_->setText(ok);
  cancel_->setText(cancel);
  new_folder_->setText(new_folder);
}

void FolderChooser::SelectFolder(const QString& path) {
  const QModelIndex index = model_->index(path);
  if (!index.isValid()) return;
  tree_->setCurrentIndex(index);
  reveal_ = model_->filePath(index);
  RevealSelection();
}

void FolderChooser::RevealSelection() {
  const QModelIndex index = tree_->currentIndex();
  if (reveal_.isEmpty() || !index.isValid()) return;
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) tree_->expand(up);
  tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

QString FolderChooser::SelectedPath() const {
  const QModelIndex index = tree_->currentIndex();
  return index.isValid() ? model_->filePath(index) : QString();
}

QString FolderChooser::SelectedDisplayName() const {
  const QModelIndex index = tree_->currentIndex();
  return index.isValid() ? model_->data(index, Qt::DisplayRole).toString() : QString();
}

void FolderChooser::MakeNewFolderUnderSelection() {
  const QModelIndex index = tree_->currentIndex();
  if (!index.isValid()) return;
  switch (MakeNewFolder(model_->filePath(index).toStdString())) {
    case NewFolderResult::Created:
      // Lists the new folder beneath the chosen one, which stays chosen.
      if (model_->canFetchMore(index)) model_->fetchMore(index);
      tree_->expand(index);
      break;
    case NewFolderResult::Failed:
      if (message_sink_)
        message_sink_(kNewFolderFailed);
      else
        QMessageBox::warning(this, windowTitle(), kNewFolderFailed);
      break;
    case NewFolderResult::NoFolder:
      break;
  }
}

void FolderChooser::showEvent(QShowEvent* event) {
  FixSizeAndCentre(*this);
  QDialog::showEvent(event);
}

}  // namespace qh
