// The settings module's date texts and the four shared formatters behind them.
//
//   defaultDateFormatter         "yyyy/MM/dd HH:mm"        local time   reports and lists
//   yyyyMMddHHmmssDateFormatter  "yyyyMMddHHmmss"          JST (UTC+9)  folder names, backup copies
//   yyyyMMddHHmmDateFormatter    "yyyyMMddHHmm"            JST
//   iso8601DateFormatter         "yyyy-MM-ddTHH:mm:ss+hhmm" local time  e.g. 2014-03-05T09:07:02+0900
//
// Japan time stamps read the same on every computer whatever its time zone. Parsing is exact:
// a text of another shape, or naming no real day or time, gives an invalid date.
//
// Thread safety: the formatters are made once (thread-safe first use) and hold no mutable
// state; every function may be called from any thread.
#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace kc::KCExtensions {

class KCDateFormatter {
 public:
  // `format` in Qt's date format syntax; with `withOffset` the text ends in the zone's offset
  // from UTC as "+hhmm" or "-hhmm".
  KCDateFormatter(QString format, QTimeZone timeZone, bool withOffset = false);

  QString stringFromDate(const QDateTime& date) const;
  QDateTime dateFromString(const QString& text) const;

 private:
  QString format_;
  QTimeZone timeZone_;
  bool withOffset_;
};

const KCDateFormatter& defaultDateFormatter();
const KCDateFormatter& yyyyMMddHHmmssDateFormatter();
const KCDateFormatter& yyyyMMddHHmmDateFormatter();
const KCDateFormatter& iso8601DateFormatter();

QDateTime dateFromISO8601String(const QString& text);
QString ISO8601String(const QDateTime& date);
QString dateTimeString(const QDateTime& date);
QString yyyyMMddHHmmssString(const QDateTime& date);
QString yyyyMMddHHmmString(const QDateTime& date);
QDateTime dateFromyyyyMMddHHmmssString(const QString& text);
// The text scanned as an unsigned 32-bit hexadecimal number (leading white space and a "0x"
// prefix allowed, reading stops at the first other character, too large a number gives
// 0xFFFFFFFF) taken as seconds since 1970 UTC; a text that does not scan gives 1970-01-01.
QDateTime dateFromHexString(const QString& text);
// Microseconds since 1970 UTC, truncated to the whole second.
QDateTime dateFromLongValue(quint64 microseconds);

}  // namespace kc::KCExtensions
