/*
 * Matches sign and digits with a pattern, then converts only that part, so trailing text cannot
 * make the conversion fail.
 */
#include "IntegerText.h"

#include <QRegularExpression>
#include <limits>

namespace kc {

qint64 leadingInteger(const QString& text) {
  static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?)([0-9]+)"));
  const QRegularExpressionMatch match = leading.match(text);
  if (!match.hasMatch()) return 0;
  bool ok = false;
  const qint64 value = (match.captured(1) + match.captured(2)).toLongLong(&ok);
  if (ok) return value;
  // The pattern guarantees digits, so failure here means overflow and the sign picks the bound.
  return match.captured(1) == u'-' ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

}  // namespace kc
