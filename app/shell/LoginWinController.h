// The login dialog's model: the login ID and password fields, whether the ID field may be edited,
// which field has the focus, and the save-password check box; and what its buttons do. The view
// (LoginDialog) shows this state, reports typing and the check box back, and installs itself as
// the session; tests drive the controller without a display.
//
// The dialog ends only with a successful login (code 1) or with the end of the process (code 0):
// cancel runs the application's quit (confirmation, quit steps, end), and an account in use on
// another device ends the process after its alert. A refused login only shows an alert and keeps
// the dialog open.
//
// A successful login stores the encrypted login ID under "loginID" and, with the check box on,
// the encrypted password under "password"; with the box off it removes a password stored
// earlier, so that the next start does not log in with a password the user chose not to keep.
//
// Thread safety: main thread only; the login request blocks it.
#pragma once

#include <QString>
#include <functional>

#include "DialogController.h"

namespace kc {

class LoginWinController : public DialogController {
 public:
  enum class Field { LoginID, Password };
  struct View {
    QString loginID;
    QString password;
    bool loginIDEditable = true;
    Field focus = Field::LoginID;
    // Grows each time a field is given the focus, so that the view moves the focus once per
    // request and not at every refresh.
    quint64 focusRequests = 0;
    bool savePassword = true;
  };

  // `terminate` is the application's quit command: true when the application is ending (only a
  // test's exit hook lets it return then), false when the user cancelled the quit.
  explicit LoginWinController(std::function<bool()> terminate);

  const View& view() const { return view_; }
  // Called after every change the controller makes itself (not after the setters below).
  void setViewUpdate(std::function<void()> update) { update_ = std::move(update); }

  // What the user types and ticks.
  void setLoginID(const QString& text) { view_.loginID = text; }
  void setPassword(const QString& text) { view_.password = text; }
  void setSavePassword(bool on) { view_.savePassword = on; }

  // Shows the dialog for the login ID (empty: none known, so the ID field is editable and gets the
  // focus; otherwise fixed, the focus in the password field) with an empty password, and waits.
  // 1 after a successful login; 0 when the process was ended (or no view is there).
  int showDialog(const QString& loginID);

  void loginButtonAction();
  void cancelButtonAction();
  // Opens the service's page for a forgotten password of the typed login ID.
  void forgotPasswordButtonAction();

 private:
  void focus(Field field);
  void changed();
  // Stores the credentials of a successful login.
  void storeCredentials();

  const std::function<bool()> terminate_;
  std::function<void()> update_;
  View view_;
};

}  // namespace kc
