// The content wizard's window ("Config Quillhaven"): the owner chooses what
// the server publishes. Until its pages exist it shows its menu page only.
#pragma once

#include <QWidget>
#include <string>

namespace qh::setup {

class ContentWizardWindow : public QWidget {
  Q_OBJECT

 public:
  // publish_folder: the folder given with -p, or empty text.
  ContentWizardWindow(std::string program_folder, std::string publish_folder,
                      QWidget* parent = nullptr);
};

}  // namespace qh::setup
