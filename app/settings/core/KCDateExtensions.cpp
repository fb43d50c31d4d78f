/*
 * Turns instants into text and back through KCDateFormatter, which moves a date into its zone
 * before formatting and, when parsing, reads the digits in that zone or in the offset that the
 * text carries. The named functions are thin calls on four function-local static formatters.
 * dateFromHexString() and dateFromLongValue() stand apart: they convert raw counts since 1970 and
 * use no formatter.
 */
#include "core/KCDateExtensions.h"

#include <QRegularExpression>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <optional>

namespace kc::KCExtensions {
namespace {

// A fixed offset of 32400 seconds needs no time zone database and has no daylight saving shifts.
QTimeZone japanTime() { return QTimeZone(9 * 3600); }

QString offsetText(int seconds) {
  // The sign is taken before abs() drops it: -12600 seconds is 210 minutes and gives "-0330".
  const QChar sign = seconds < 0 ? u'-' : u'+';
  const int minutes = std::abs(seconds) / 60;
  return QStringLiteral("%1%2%3")
      .arg(sign)
      .arg(minutes / 60, 2, 10, QLatin1Char('0'))
      .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

KCDateFormatter::KCDateFormatter(QString format, QTimeZone timeZone, bool withOffset)
    : format_(std::move(format)), timeZone_(std::move(timeZone)), withOffset_(withOffset) {}

QString KCDateFormatter::stringFromDate(const QDateTime& date) const {
  if (!date.isValid()) return {};
  const QDateTime inZone = date.toTimeZone(timeZone_);
  QString text = inZone.toString(format_);
  // The offset is the one in force at that date, so summer and winter dates of one zone can end
  // differently.
  if (withOffset_) text += offsetText(inZone.offsetFromUtc());
  return text;
}

QDateTime KCDateFormatter::dateFromString(const QString& text) const {
  QString local = text;
  std::optional<int> offset;
  if (withOffset_) {
    static const QRegularExpression suffix(QStringLiteral("([+-])(\\d\\d)(\\d\\d)$"));
    const QRegularExpressionMatch match = suffix.match(text);
    if (!match.hasMatch()) return {};
    const int hours = match.captured(2).toInt();
    const int minutes = match.captured(3).toInt();
    if (hours > 14 || minutes > 59) return {};
    // For "-0330" this is (3 * 3600 + 30 * 60) * -1 = -12600. The five characters are then cut off
    // so that the rest can match format_.
    offset = (hours * 3600 + minutes * 60) * (match.captured(1) == u"-" ? -1 : 1);
    local.chop(5);
  }
  const QDateTime parsed = QDateTime::fromString(local, format_);
  if (!parsed.isValid()) return {};
  // fromString() takes the digits as local time, so only its date and time fields are kept and
  // placed in the text's own offset or, without one, in timeZone_.
  const QDateTime date(parsed.date(), parsed.time(), offset ? QTimeZone(*offset) : timeZone_);
  return date.isValid() ? date : QDateTime();
}

const KCDateFormatter& defaultDateFormatter() {
  // The system zone is read at first use and kept from then on.
  static const KCDateFormatter formatter(QStringLiteral("yyyy/MM/dd HH:mm"), QTimeZone::systemTimeZone());
  return formatter;
}

const KCDateFormatter& yyyyMMddHHmmssDateFormatter() {
  static const KCDateFormatter formatter(QStringLiteral("yyyyMMddHHmmss"), japanTime());
  return formatter;
}

const KCDateFormatter& yyyyMMddHHmmDateFormatter() {
  static const KCDateFormatter formatter(QStringLiteral("yyyyMMddHHmm"), japanTime());
  return formatter;
}

const KCDateFormatter& iso8601DateFormatter() {
  static const KCDateFormatter formatter(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"), QTimeZone::systemTimeZone(),
                                         true);
  return formatter;
}

QDateTime dateFromISO8601String(const QString& text) { return iso8601DateFormatter().dateFromString(text); }
QString ISO8601String(const QDateTime& date) { return iso8601DateFormatter().stringFromDate(date); }
QString dateTimeString(const QDateTime& date) { return defaultDateFormatter().stringFromDate(date); }
QString yyyyMMddHHmmssString(const QDateTime& date) {
  return yyyyMMddHHmmssDateFormatter().stringFromDate(date);
}
QString yyyyMMddHHmmString(const QDateTime& date) { return yyyyMMddHHmmDateFormatter().stringFromDate(date); }

QDateTime dateFromyyyyMMddHHmmssString(const QString& text) {
  return yyyyMMddHHmmssDateFormatter().dateFromString(text);
}

QDateTime dateFromHexString(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  if (text.mid(i, 2).compare(u"0x", Qt::CaseInsensitive) == 0) i += 2;
  quint64 value = 0;
  for (; i < text.size(); ++i) {
    // A character outside ASCII becomes '\0', which ends the scan; plainly narrowing it could
    // yield a digit, as U+0141 would become 'A'.
    const char c = text[i].unicode() < 128 ? char(text[i].unicode()) : '\0';
    if (!std::isxdigit(static_cast<unsigned char>(c))) break;
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    // Clamping at every digit keeps value * 16 + 15 within 64 bits, and a value that has reached
    // 0xFFFFFFFF stays there however many digits follow.
    value = std::min<quint64>(value * 16 + quint64(digit), std::numeric_limits<quint32>::max());
  }
  return QDateTime::fromSecsSinceEpoch(qint64(value), QTimeZone::utc());
}

QDateTime dateFromLongValue(quint64 microseconds) {
  return QDateTime::fromSecsSinceEpoch(qint64(microseconds / 1000000), QTimeZone::utc());
}

}  // namespace kc::KCExtensions
