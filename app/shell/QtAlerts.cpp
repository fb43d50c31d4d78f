#include "QtAlerts.h"

#include <QMessageBox>
#include <QPushButton>

#include "Bundle.h"
#include "Dispatch.h"

namespace kc {
namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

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
    return nullptr;
  }
  if (alternateButton) return alternateButton;
  return otherButton ? nullptr : defaultButton;
}

int showMessageBox(const AlertRequest& request) {
  QMessageBox box;
  box.setIcon(request.critical ? QMessageBox::Critical : QMessageBox::Warning);
  box.setWindowTitle(text(request.titleKey));
  // The arguments are cloud names and paths from other devices and the service: never markup.
  box.setTextFormat(Qt::PlainText);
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
  if (alternateButton && box.clickedButton() == alternateButton) return Alerts::kAlternateButton;
  if (otherButton && box.clickedButton() == otherButton) return Alerts::kOtherButton;
  return Alerts::kDefaultButton;
}

}  // namespace

int QtAlerts::runModal(const AlertRequest& request) {
  int answer = kDefaultButton;
  Dispatch::mainSync([&] { answer = showMessageBox(request); });
  return answer;
}

QString fillPlaceholders(const QString& text, const QStringList& arguments) {
  QString filled;
  filled.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'%' || i + 1 == text.size() || !isAsciiDigit(text[i + 1])) {
      filled += text[i];
      continue;
    }
    qsizetype end = i + 1;
    int number = 0;
    while (end < text.size() && end < i + 3 && isAsciiDigit(text[end]))
      number = number * 10 + text[end++].digitValue();
    if (number >= 1 && number <= arguments.size()) {
      filled += arguments[number - 1];
      i = end - 1;
    } else {
      filled += text[i];
    }
  }
  return filled;
}

}  // namespace kc
