/*
 * Wires the window to its controller, which keeps the text and makes the decisions: button clicks
 * are only forwarded. run() copies the controller's text into the view before entering the modal
 * loop, so the text must have been fetched by then.
 */
#include "AgreementDialog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Bundle.h"

namespace kc {
namespace {

QString text(const char* key) { return Bundle::mainBundle().localizedString(key); }

}  // namespace

AgreementDialog::AgreementDialog(AgreementWinController& controller, QWidget* parent)
    : ModalDialog(parent),
      controller_(controller),
      textView_(new QPlainTextEdit(this)),
      agreeButton_(new QPushButton(text("agreeButtonTitle"), this)),
      notAgreeButton_(new QPushButton(text("notAgreeButtonTitle"), this)) {
  setWindowTitle(text("agreementWindowTitle"));
  textView_->setReadOnly(true);
  textView_->setMinimumSize(520, 360);
  // Return in the text must not agree for the user.
  agreeButton_->setAutoDefault(false);
  notAgreeButton_->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(notAgreeButton_);
  buttons->addWidget(agreeButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(textView_);
  layout->addLayout(buttons);

  connect(agreeButton_, &QPushButton::clicked, this, [this] { controller_.agreeButtonAction(); });
  connect(notAgreeButton_, &QPushButton::clicked, this, [this] { controller_.notAgreeButtonAction(); });
  controller_.setSession(this);
}

AgreementDialog::~AgreementDialog() {
  // Clears the session only while it is still this dialog, so a session installed later survives.
  if (controller_.session() == this) controller_.setSession(nullptr);
}

int AgreementDialog::run() {
  textView_->setPlainText(controller_.text());
  textView_->moveCursor(QTextCursor::Start);
  return ModalDialog::run();
}

// Does not call the base class: closing is left to the controller, and the window stays open when
// the quit is cancelled.
void AgreementDialog::reject() { controller_.notAgreeButtonAction(); }

}  // namespace kc
