/*
 * Keeps the state of the login form and decides when its modal session ends. showDialog() resets
 * the fields and waits in runSession(); meanwhile the button actions change view_ and either call
 * finish() with the result code or leave the session running. Changes made here reach the widgets
 * through changed(), directly or by way of focus().
 */
#include "LoginWinController.h"

#include "Alerts.h"
#include "AppLog.h"
#include "Crypt.h"
#include "ForgetPassword.h"
#include "OtherDeviceAlert.h"
#include "Server.h"
#include "ServerStatus.h"
#include "StoredPassword.h"
#include "UserDefaults.h"

namespace kc {
namespace {

// The dialog ended because the process is ending.
constexpr int kEnded = 0;
constexpr int kLoggedIn = 1;

void alertCritical(const char* messageKey) {
  Alerts::showCritical(QStringLiteral("confirmDialogTitle"), QLatin1String(messageKey), QStringLiteral("ok"));
}

}  // namespace

LoginWinController::LoginWinController(std::function<bool()> terminate) : terminate_(std::move(terminate)) {}

// The save-password choice is not reset, so it carries over from an earlier showing. The editable
// flag set here also selects the login type that loginButtonAction() sends.
int LoginWinController::showDialog(const QString& loginID) {
  view_.loginID = loginID;
  view_.password = QStringLiteral("");
  view_.loginIDEditable = loginID.isEmpty();
  focus(view_.loginIDEditable ? Field::LoginID : Field::Password);
  return runSession();
}

// The ID is checked before the password, so with both fields empty only the ID alert appears.
// Neither check contacts the server.
void LoginWinController::loginButtonAction() {
  if (view_.loginID.isEmpty()) {
    alertCritical("inputLoginIDMessage");
    focus(Field::LoginID);
    return;
  }
  if (view_.password.isEmpty()) {
    alertCritical("inputPasswordMessage");
    focus(Field::Password);
    return;
  }
  Server& server = Server::sharedInstance();
  // "1" goes with an ID the user could edit, "2" with a fixed one. This must be read before a
  // successful login clears the flag below.
  server.setLoginType(view_.loginIDEditable ? QStringLiteral("1") : QStringLiteral("2"));
  const qint64 status = ServerStatus::of(server.login(view_.loginID, view_.password));
  switch (status) {
    case ServerStatus::kSuccess:
      // Stored before finish(), so that the caller of showDialog() finds the credentials in place
      // when it resumes.
      storeCredentials();
      view_.loginIDEditable = false;
      server.setLoginType(QStringLiteral("2"));
      // Lets the view turn the ID field read-only before the session ends.
      changed();
      finish(kLoggedIn);
      return;
    case ServerStatus::kUsedOnOtherDevice:
      KC_LOG("M-30000", "Failed:Server::login:password:[status=%lld]", status);
      alertUsedOnOtherDevice(view_.loginID);
      finish(kEnded);
      return;
    case ServerStatus::kLoginIDChanged:
      KC_LOG("M-30002", "Failed:Server::login:password:[status=%lld]", status);
      alertCritical("changedMailAddressMessage2");
      view_.loginID = QStringLiteral("");
      view_.password = QStringLiteral("");
      view_.loginIDEditable = true;
      // Comes last because focus() also reports the change, so the view sees the emptied texts and
      // the editable field in one refresh.
      focus(Field::LoginID);
      return;
    default:
      KC_LOG("M-00010", "Failed:Server::login:password:[status=%lld]", status);
      alertCritical("loginFailMessage");
      // The typed ID and password stay as they are, so the user can correct them.
      focus(Field::LoginID);
      return;
  }
}

// A password that cannot be saved only raises an alert: the login still counts as successful, and
// the ID is already stored by then.
void LoginWinController::storeCredentials() {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  const Crypt& crypt = Crypt::sharedInstance();
  defaults.setObject(crypt.encrypt(view_.loginID), QStringLiteral("loginID"));
  defaults.synchronize();
  if (!view_.savePassword) {
    forgetStoredPassword();
  } else if (!StoredPassword::setPassword(view_.password)) {
    KC_LOG("M-00012", "Failed:NSUserDefaults::synchronize");
    alertCritical("savePasswordFailMessage");
  }
}

// A declined quit changes nothing, so the session goes on waiting.
void LoginWinController::cancelButtonAction() {
  if (terminate_()) finish(kEnded);
}

void LoginWinController::forgotPasswordButtonAction() {
  if (view_.loginID.isEmpty()) {
    alertCritical("inputLoginIDMessage");
    focus(Field::LoginID);
    return;
  }
  const qint64 status = ServerStatus::of(Server::sharedInstance().redirectWithUserID(view_.loginID));
  if (status != ServerStatus::kSuccess) {
    KC_LOG("M-00070", "Failed:Server::redirect:deviceID:filePath:folderFlag:fileSize:[err=%lld]", status);
    Alerts::show(QStringLiteral("errorDialogTitle"), QStringLiteral("userSiteFailMessage"),
                 QStringLiteral("ok"));
  }
}

// Counts every request, even for the same field. After two refusals in a row the count differs
// each time, so the view moves the focus again although the user clicked elsewhere in between.
void LoginWinController::focus(Field field) {
  view_.focus = field;
  ++view_.focusRequests;
  changed();
}

// Without a view there is no callback, and the state simply stays in view_.
void LoginWinController::changed() {
  if (update_) update_();
}

}  // namespace kc
