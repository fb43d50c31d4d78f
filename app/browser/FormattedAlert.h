// Alerts whose message is a fixed format of "%@" placeholders, such as "%@ (%@,%@)", filled with
// the text of a message key and then with details (paths, names). The request carries the format
// with numbered placeholders ("%1 (%2,%3)") as its message, which the string table does not hold
// and so shows as written, and the key's text and the details as its arguments: a detail shows
// exactly as it is, "%" signs and all.
//
// Thread safety: as Alerts::current()->runModal().
#pragma once

#include <QString>
#include <QStringList>

#include "Alerts.h"

namespace kc {

AlertRequest formattedAlertRequest(const QString& titleKey, const QString& format, const QString& messageKey,
                                   const QStringList& details, const QString& buttonKey);
// A list of details for one alert that stays readable however long the list: the first
// kAlertListShown joined by ", ", then "alertListMoreFormat" with how many more there are.
inline constexpr int kAlertListShown = 5;
QString alertList(const QStringList& details);
// Shows the request; the answer of the one button.
int showFormattedAlert(const QString& titleKey, const QString& format, const QString& messageKey,
                       const QStringList& details, const QString& buttonKey);

}  // namespace kc
