/*
 * Shows an AlertRequest as a modal message box and reports which button ended it. runModal() hands
 * the work to the main thread and waits there for the answer. The box is built from the request's
 * keys, looked up in the main bundle, and its Escape button is picked once the buttons exist.
 */
#include "QtAlerts.h"

#include <QMessageBox>
#include <QPushButton>

#include "Bundle.h"
#include "Dispatch.h"

namespace kc {
namespace {

QString text(const QString& key) { return Bundle::mainBundle().localizedString(key); }

// What Escape and the close box press: the request's choice, else "no" where there is a "no"; a
// lone button is also what Escape presses.
QPushButton* escapeButton(const AlertRequest& request, QPushButton* defaultButton,
                          QPushButton* alternateButton, QPushButton* otherButton) {
  if (request.escapeButton) {
    switch (*request.escapeButton) {
      case Alerts::kDefaultButton:
        return defaultButton;
      case Alerts::kAlternateButton:
        return alternateButton;
      case Alerts::kOtherButton:
        return otherButton;
    }
    // A value that is none of the three names no button.
    return nullptr;
  }
  if (alternateButton) return alternateButton;
  // With a default and an other button but no alternate, neither is a plain "no", so null is
  // returned; Qt then finds no escape button itself, and Escape does nothing.
  return otherButton ? nullptr : defaultButton;
}

QMessageBox::Icon boxIcon(AlertIcon icon) {
  switch (icon) {
    case AlertIcon::Critical:
      return QMessageBox::Critical;
    case AlertIcon::Information:
      return QMessageBox::Information;
    case AlertIcon::Question:
      return QMessageBox::Question;
    case AlertIcon::Warning:
      break;
  }
  return QMessageBox::Warning;
}

int showMessageBox(const AlertRequest& request) {
  QMessageBox box;
  box.setIcon(boxIcon(request.icon));
  box.setWindowTitle(text(request.titleKey));
  // The arguments are cloud names and paths from other devices and the service: never markup.
  box.setTextFormat(Qt::PlainText);
  // The message is localized before it is filled, so the arguments are never looked up as keys.
  box.setText(fillPlaceholders(text(request.messageKey), request.messageArguments));

  QPushButton* defaultButton = box.addButton(text(request.defaultButtonKey), QMessageBox::AcceptRole);
  box.setDefaultButton(defaultButton);
  QPushButton* alternateButton = nullptr;
  if (!request.alternateButtonKey.isEmpty())
    alternateButton = box.addButton(text(request.alternateButtonKey), QMessageBox::RejectRole);
  QPushButton* otherButton = nullptr;
  if (!request.otherButtonKey.isEmpty())
    otherButton = box.addButton(text(request.otherButtonKey), QMessageBox::ActionRole);
  box.setEscapeButton(escapeButton(request, defaultButton, alternateButton, otherButton));

  box.exec();
  // The null checks matter: clickedButton() may be null, which would equal a button that was not
  // added.
  if (alternateButton && box.clickedButton() == alternateButton) return Alerts::kAlternateButton;
  if (otherButton && box.clickedButton() == otherButton) return Alerts::kOtherButton;
  return Alerts::kDefaultButton;
}

}  // namespace

int QtAlerts::runModal(const AlertRequest& request) {
  int answer = kDefaultButton;
  // Widgets belong to the main thread. The lambda writes to a local by reference, so the call has
  // to block until the box is answered.
  Dispatch::mainSync([&] { answer = showMessageBox(request); });
  return answer;
}

}  // namespace kc
