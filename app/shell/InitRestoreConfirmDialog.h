// The first-run restore offer's widgets: the question, OK and cancel. The buttons and the close
// box (cancel) go to InitRestoreConfirmWinController; the dialog installs itself as its session.
//
// Thread safety: main thread only.
#pragma once

#include "InitRestoreConfirmWinController.h"
#include "ModalDialog.h"

class QPushButton;

namespace kc {

class InitRestoreConfirmDialog : public ModalDialog {
 public:
  explicit InitRestoreConfirmDialog(InitRestoreConfirmWinController& controller, QWidget* parent = nullptr);
  ~InitRestoreConfirmDialog() override;

  QPushButton* okButton() const { return okButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }

  void reject() override;

 private:
  InitRestoreConfirmWinController& controller_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
};

}  // namespace kc
