/*
 * Turns "%@" formats into numbered ones for the alert's arguments, and shortens long lists of
 * details to fit one message.
 */
#include "FormattedAlert.h"

#include "Bundle.h"

namespace kc {

AlertRequest formattedAlertRequest(const QString& titleKey, const QString& format, const QString& messageKey,
                                   const QStringList& details, const QString& buttonKey) {
  static const QString placeholder = QStringLiteral("%@");
  QString numbered;
  qsizetype from = 0;
  int number = 0;
  // In "%@ (%@,%@)" the hits are at 0, 4 and 7; the text between them is copied, and the rest,
  // ")", follows after the loop.
  for (qsizetype at = format.indexOf(placeholder); at >= 0; at = format.indexOf(placeholder, from)) {
    numbered += QStringView(format).mid(from, at - from);
    numbered += u'%' + QString::number(++number);
    from = at + placeholder.size();
  }
  numbered += QStringView(format).mid(from);

  AlertRequest request;
  request.titleKey = titleKey;
  request.messageKey = numbered;
  request.defaultButtonKey = buttonKey;
  // The message text comes first and so fills %1; the details follow from %2.
  request.messageArguments = QStringList{Bundle::mainBundle().localizedString(messageKey)} + details;
  return request;
}

QString alertList(const QStringList& details) {
  const QString shown = details.mid(0, kAlertListShown).join(QStringLiteral(", "));
  if (details.size() <= kAlertListShown) return shown;
  // Seven details show five and the number 2. Both values go into one arg() call, so a "%2" inside
  // a detail is not replaced.
  return Bundle::mainBundle()
      .localizedString("alertListMoreFormat")
      .arg(shown, QString::number(details.size() - kAlertListShown));
}

int showFormattedAlert(const QString& titleKey, const QString& format, const QString& messageKey,
                       const QStringList& details, const QString& buttonKey) {
  return Alerts::current()->runModal(formattedAlertRequest(titleKey, format, messageKey, details, buttonKey));
}

}  // namespace kc
