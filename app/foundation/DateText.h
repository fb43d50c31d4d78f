// The application's two date texts: "yyyy/MM/dd HH:mm:ss" for display and stored dates, and
// "yyyyMMddHHmmss" for time stamps in names and server texts. Dates are written in the local
// time zone and read in Japan Standard Time (a fixed UTC+9), the zone of the account server
// and of the stored texts. Thread-safe.
#pragma once

#include <QDateTime>
#include <QString>

namespace kc::Util {

// "yyyy/MM/dd HH:mm:ss" in the local time zone; empty for an invalid date.
QString humanReadable(const QDateTime& date);
// "yyyyMMddHHmmss" in the local time zone; empty for an invalid date.
QString yyyymmddhhmmss(const QDateTime& date);

}  // namespace kc::Util

namespace kc::Date {

// Reads "yyyy/MM/dd HH:mm:ss" (fields between separators may have fewer digits) in UTC+9; an
// invalid date when the text has another form or names no real day or time.
QDateTime date(const QString& text);
// Reads exactly fourteen digits "yyyyMMddHHmmss" in UTC+9; an invalid date otherwise.
QDateTime dateYYYYMMDDHHMMSS(const QString& text);

}  // namespace kc::Date
