#include "setup/dialogs/folder_chooser.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "setup/dialogs/access_dialog.h"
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

  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("OKBtn");
  ok_->setDefault(true);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("CancelBtn");
  new_folder_ = new QPushButton("New Folder", this);
  new_folder_->setObjectName("en_newfolder");
  new_folder_->setAutoDefault(false);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(new_folder_, &QPushButton::clicked, this, [this] { MakeNewFolderUnderSelection(); });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(new_folder_);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tree_);
  layout->addLayout(buttons);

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
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) tree_->expand(up);
  tree_->scrollTo(index);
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
      if (message_sink_) message_sink_(kNewFolderFailed);
      else QMessageBox::warning(this, windowTitle(), kNewFolderFailed);
      break;
    case NewFolderResult::NoFolder: break;
  }
}

void FolderChooser::showEvent(QShowEvent* event) {
  FixSizeAndCentre(*this);
  QDialog::showEvent(event);
}

}  // namespace qh
