/*
 * Tries the plain name, then numbered ones, until one is free.
 */
#include "NewFolderName.h"

#include "ObjectFormat.h"

namespace kc {

QString newFolderName(const QStringList& existingNames, const QString& base) {
  QString candidate = base;
  // With "new" and "New (2)" taken, base "New" gives "New (3)". The number goes in before the
  // base, so a "%lu" inside the base is left alone.
  for (quint64 counter = 2; existingNames.contains(candidate, Qt::CaseInsensitive); ++counter)
    candidate = formatObjects(
        QStringLiteral("%@ (%lu)").replace(QLatin1String("%lu"), QString::number(counter)), {base});
  return candidate;
}

}  // namespace kc
