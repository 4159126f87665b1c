/*
 * Builds a small window: one wrapping line of text, a stretch, and a Close button aligned right
 * that closes the window. The text names the publish folder, or the program folder when none is
 * given.
 */
#include "setup/ui/content_wizard.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qh::setup {

ContentWizardWindow::ContentWizardWindow(std::string program_folder, std::string publish_folder,
                                         QWidget* parent)
    : QWidget(parent) {
  setObjectName("TFirstSetup");
  setWindowTitle("Config Quillhaven");
  // An empty publish_folder means no -p folder was given, so the program folder is shown instead.
  auto* text = new QLabel(publish_folder.empty()
                              ? QString("Quillhaven is set up in %1.")
                                    .arg(QString::fromStdString(program_folder))
                              : QString("Folder to publish: %1")
                                    .arg(QString::fromStdString(publish_folder)));
  text->setWordWrap(true);
  auto* close = new QPushButton("Close");
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addStretch(1);
  layout->addWidget(close, 0, Qt::AlignRight);
  resize(520, 360);
}

}  // namespace qh::setup
