// The confirmation dialog of a settings restore, a thin view over its controller: the question,
// Cancel and Restore (the close box cancels); it installs itself as its controller's session. The
// restore's progress window and result dialog are ProgressWindowView and ResultDialog.
//
// Thread safety: main thread only.
#pragma once

#include <QDialog>

#include "ModalDialog.h"
#include "RestoreConfirmWinController.h"

class QPushButton;

namespace kc {

class RestoreConfirmDialog : public ModalDialog {
 public:
  explicit RestoreConfirmDialog(RestoreConfirmWinController& controller, QWidget* parent = nullptr);
  ~RestoreConfirmDialog() override;

  QPushButton* restoreButton() const { return restoreButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }

  void reject() override;

 private:
  RestoreConfirmWinController& controller_;
  QPushButton* restoreButton_;
  QPushButton* cancelButton_;
};

}  // namespace kc
