/*
 * Converts between QDateTime and two fixed text forms. Both writers go through formatLocal and
 * both readers through parseInJapanTime, so each direction has a single zone rule and the public
 * functions differ only in format or pattern. A written text reads back as the same instant only
 * where the local zone is at UTC+9.
 */
#include "DateText.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace kc {
namespace {

constexpr int kJapanOffsetSeconds = 9 * 3600;

QString formatLocal(const QDateTime& date, const QString& format) {
  return date.isValid() ? date.toLocalTime().toString(format) : QString();
}

// The pattern must have six captures in the order year, month, day, hour, minute, second. It
// checks only the shape; values such as 30 February or hour 24 pass it and are refused by QDate
// and QTime.
QDateTime parseInJapanTime(const QString& text, const QRegularExpression& pattern) {
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return {};
  const auto field = [&match](int index) { return match.captured(index).toInt(); };
  const QDate day(field(1), field(2), field(3));
  const QTime time(field(4), field(5), field(6));
  if (!day.isValid() || !time.isValid()) return {};
  return QDateTime(day, time, QTimeZone(kJapanOffsetSeconds));
}

}  // namespace

QString Util::humanReadable(const QDateTime& date) {
  return formatLocal(date, QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

QString Util::yyyymmddhhmmss(const QDateTime& date) {
  return formatLocal(date, QStringLiteral("yyyyMMddHHmmss"));
}

QDateTime Date::date(const QString& text) {
  static const QRegularExpression pattern(
      QStringLiteral("^(\\d{4})/(\\d{1,2})/(\\d{1,2}) (\\d{1,2}):(\\d{1,2}):(\\d{1,2})$"));
  return parseInJapanTime(text, pattern);
}

QDateTime Date::dateYYYYMMDDHHMMSS(const QString& text) {
  static const QRegularExpression pattern(
      QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(\\d{2})$"));
  return parseInJapanTime(text, pattern);
}

}  // namespace kc
