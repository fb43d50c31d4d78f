/*
 * Copies the format piece by piece behind a moving position, so inserted values are not searched.
 */
#include "ObjectFormat.h"

namespace kc {

QString formatObjects(const QString& format, const QStringList& values) {
  static const QString placeholder = QStringLiteral("%@");
  QString text;
  qsizetype from = 0;
  for (const QString& value : values) {
    const qsizetype at = format.indexOf(placeholder, from);
    // No placeholder is left, so the remaining values are dropped.
    if (at < 0) break;
    text += QStringView(format).mid(from, at - from);
    text += value;
    from = at + placeholder.size();
  }
  text += QStringView(format).mid(from);
  return text;
}

}  // namespace kc
