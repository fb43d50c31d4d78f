// The terms-of-use dialog's window: the terms text, read-only, and the agree and disagree
// buttons. It installs itself as the controller's session and shows the controller's text each
// time it runs; the close box counts as the disagree button, since only agreeing leads past it.
//
// Thread safety: main thread only.
#pragma once

#include "AgreementWinController.h"
#include "ModalDialog.h"

class QPlainTextEdit;
class QPushButton;

namespace kc {

class AgreementDialog : public ModalDialog {
 public:
  explicit AgreementDialog(AgreementWinController& controller, QWidget* parent = nullptr);
  ~AgreementDialog() override;

  int run() override;

  // The controls, for tests.
  QPlainTextEdit* textView() const { return textView_; }
  QPushButton* agreeButton() const { return agreeButton_; }
  QPushButton* notAgreeButton() const { return notAgreeButton_; }

  void reject() override;

 private:
  AgreementWinController& controller_;
  QPlainTextEdit* textView_;
  QPushButton* agreeButton_;
  QPushButton* notAgreeButton_;
};

}  // namespace kc
