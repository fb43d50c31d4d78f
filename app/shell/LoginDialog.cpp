/*
 * Builds the login form and ties it to the controller in both directions. Edits and clicks go
 * straight to the controller; its update callback runs refresh(), which copies the view state into
 * the widgets. The click handlers close nothing themselves: whether the dialog ends is the
 * controller's decision.
 */
#include "LoginDialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Bundle.h"

namespace kc {
namespace {

QString text(const char* key) { return Bundle::mainBundle().localizedString(QLatin1String(key)); }

// QLineEdit::setText() puts the cursor at the end, so a field that already shows the value is left
// alone.
void setTextKeepingCursor(QLineEdit* field, const QString& value) {
  if (field->text() != value) field->setText(value);
}

}  // namespace

LoginDialog::LoginDialog(LoginWinController& controller, QWidget* parent)
    : ModalDialog(parent),
      controller_(controller),
      loginIDField_(new QLineEdit(this)),
      passwordField_(new QLineEdit(this)),
      savePasswordBox_(new QCheckBox(text("savePasswordButtonTitle"), this)),
      loginButton_(new QPushButton(text("loginButtonTitle"), this)),
      cancelButton_(new QPushButton(text("cancel"), this)),
      forgotPasswordButton_(new QPushButton(text("forgotPasswordButtonTitle"), this)) {
  setWindowTitle(text("loginWindowTitle"));
  passwordField_->setEchoMode(QLineEdit::Password);
  loginIDField_->setMinimumWidth(260);

  auto* fields = new QFormLayout;
  fields->addRow(text("loginIDLabel"), loginIDField_);
  fields->addRow(text("loginPasswordLabel"), passwordField_);
  fields->addRow(QString(), savePasswordBox_);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(forgotPasswordButton_);
  buttons->addStretch();
  buttons->addWidget(cancelButton_);
  buttons->addWidget(loginButton_);
  loginButton_->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);

  // textEdited comes only from the user's edits, not from setText(), so what refresh() writes is
  // not reported back.
  connect(loginIDField_, &QLineEdit::textEdited, this,
          [this](const QString& value) { controller_.setLoginID(value); });
  connect(passwordField_, &QLineEdit::textEdited, this,
          [this](const QString& value) { controller_.setPassword(value); });
  // toggled also fires for the setChecked() in refresh(), but then it only hands back the value
  // the controller already holds.
  connect(savePasswordBox_, &QCheckBox::toggled, this, [this](bool on) { controller_.setSavePassword(on); });
  connect(loginButton_, &QPushButton::clicked, this, [this] { controller_.loginButtonAction(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { controller_.cancelButtonAction(); });
  connect(forgotPasswordButton_, &QPushButton::clicked, this,
          [this] { controller_.forgotPasswordButtonAction(); });

  // The callback reports later changes only, so the state the controller already has is shown by
  // the direct refresh() below.
  controller_.setViewUpdate([this] { refresh(); });
  controller_.setSession(this);
  refresh();
}

// The update callback captures this dialog and must not outlive it. The session is cleared only
// while it is still this one, so a session installed since then stays.
LoginDialog::~LoginDialog() {
  controller_.setViewUpdate({});
  if (controller_.session() == this) controller_.setSession(nullptr);
}

void LoginDialog::refresh() {
  const LoginWinController::View& view = controller_.view();
  setTextKeepingCursor(loginIDField_, view.loginID);
  setTextKeepingCursor(passwordField_, view.password);
  loginIDField_->setReadOnly(!view.loginIDEditable);
  savePasswordBox_->setChecked(view.savePassword);
  // Moves the focus once per request: when the count goes from 0 to 1 the field gets the focus,
  // and a later refresh that still finds 1 leaves it where the user put it.
  if (view.focusRequests != focusedAt_) {
    focusedAt_ = view.focusRequests;
    (view.focus == LoginWinController::Field::LoginID ? loginIDField_ : passwordField_)->setFocus();
  }
}

// Does not call the base class, so the dialog stays open when the user declines to quit.
void LoginDialog::reject() { controller_.cancelButtonAction(); }

}  // namespace kc
