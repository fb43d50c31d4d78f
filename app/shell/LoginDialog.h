// The login dialog's widgets: the login ID field, the password field (its text hidden), the
// save-password check box, and the login, cancel and forgotten-password buttons. It shows
// LoginWinController's state (texts, whether the ID field may be edited, the field to focus),
// reports typing and the check box to it, and sends the buttons and the close box (cancel) to it.
// It installs itself as the controller's session for its life.
//
// Thread safety: main thread only.
#pragma once

#include "LoginWinController.h"
#include "ModalDialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kc {

class LoginDialog : public ModalDialog {
 public:
  explicit LoginDialog(LoginWinController& controller, QWidget* parent = nullptr);
  ~LoginDialog() override;

  // The controls, for tests.
  QLineEdit* loginIDField() const { return loginIDField_; }
  QLineEdit* passwordField() const { return passwordField_; }
  QCheckBox* savePasswordBox() const { return savePasswordBox_; }
  QPushButton* loginButton() const { return loginButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QPushButton* forgotPasswordButton() const { return forgotPasswordButton_; }

  // Shows the controller's current state (also called after each change it reports).
  void refresh();

  // The close box and the Escape key: the controller's cancel.
  void reject() override;

 private:
  LoginWinController& controller_;
  quint64 focusedAt_ = 0;
  QLineEdit* loginIDField_;
  QLineEdit* passwordField_;
  QCheckBox* savePasswordBox_;
  QPushButton* loginButton_;
  QPushButton* cancelButton_;
  QPushButton* forgotPasswordButton_;
};

}  // namespace kc
