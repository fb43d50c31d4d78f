/*
 * Fills in the restore summary page from the route object and leaves the page itself to
 * KCHTMLWriter::buildHTML(), which is called last so that date, computer name, title and body are
 * already set.
 */
#include "backup/KCRestoreHTMLWriter.h"

#include <QList>
#include <algorithm>
#include <limits>

#include "core/KCManager.h"

namespace kc {

bool KCRestoreHTMLWriter::buildHTML() {
  const QVariantMap route = object();
  const QMap<QString, int>& types = KCManager::reversedSettingTypeDictionary();
  QStringList keys = route.keys();
  // A key without a type number compares as the largest int and so goes last. The stable sort
  // keeps several such keys in the map's alphabetical order.
  std::stable_sort(keys.begin(), keys.end(), [&](const QString& a, const QString& b) {
    return types.value(a, std::numeric_limits<int>::max()) < types.value(b, std::numeric_limits<int>::max());
  });

  QString body = QStringLiteral("<dl>\n");
  for (const QString& key : keys) {
    const QString heading = types.contains(key) ? KCManager::stringForSettingType(types.value(key)) : key;
    body += bodyWithHeading(heading, route.value(key).toList());
  }
  body += QStringLiteral("</dl>\n");

  // The run's date and this computer, as every other page shows them, rather than the bare
  // placeholders of the template.
  setProcessDateString();
  setComputerNameString();
  setTitle(localizedTitle("RestoreHTMLTitle"));
  setBody(body);
  return KCHTMLWriter::buildHTML();
}

QString KCRestoreHTMLWriter::bodyWithHeading(const QString& heading, const QVariantList& names) {
  // The heading is escaped as well, since it can be a raw key from the route.
  QString text = QStringLiteral("<dt class=\"ui-state-default\">%1</dt>\n").arg(escaped(heading));
  for (const QVariant& name : names) text += QStringLiteral("<dd>%1</dd>\n").arg(escaped(name));
  return text;
}

}  // namespace kc
