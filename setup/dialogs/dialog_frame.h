// What the setup program's small dialogs share: OK and Cancel buttons named
// as the wizard finds them, and a fixed size centred on the screen.
#pragma once

class QDialog;
class QDialogButtonBox;
class QPushButton;

namespace qh {

struct OkCancelButtons {
  QDialogButtonBox* box;
  QPushButton* ok;      // "OKBtn": the default button, accepts
  QPushButton* cancel;  // "CancelBtn": rejects
};

// A button box on the dialog with OK and Cancel, wired to accept and reject.
OkCancelButtons AddOkCancel(QDialog& dialog);

// Fixes a dialog's size to what its contents ask for and centres it on the
// screen it is shown on.
void FixSizeAndCentre(QDialog& dialog);

}  // namespace qh
