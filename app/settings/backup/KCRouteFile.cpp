/*
 * Builds a run's route from its item folders, stores it as JSON and reads it back. The checks sit
 * in read(): write() stores the route as given, and read() drops single bad entries but fails on a
 * file that is no JSON object.
 */
#include "backup/KCRouteFile.h"

#include <QFile>
#include <QFileInfo>
#include <QVariantList>

#include "AppLog.h"
#include "Paths.h"
#include "core/KCError.h"
#include "core/KCManager.h"

namespace kc::KCRouteFile {

bool isSinglePathComponent(const QString& name) {
  // The backslash is refused on every platform, so "..\x" fails even where it would be an ordinary
  // file name.
  return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\\') &&
         !name.contains(QChar(0));
}

std::optional<Route> routeWithItemPaths(const QList<int>& exportSettingTypes,
                                        const QList<int>& backupSettingTypes, const QStringList& itemPaths) {
  Route route;
  for (const QList<int>* types : {&exportSettingTypes, &backupSettingTypes}) {
    for (const int type : *types) {
      const QString key = KCManager::settingTypeDictionary().value(type);
      // One type without a folder key voids the whole route rather than leaving a gap in the
      // index.
      if (key.isEmpty()) return std::nullopt;
      QStringList names;
      for (const QString& path : itemPaths) {
        const QFileInfo item(path);
        // Only the direct parent counts: /home/mail/lib/DEV1/import/browser/x belongs to "browser"
        // and not to "mail".
        if (QFileInfo(item.path()).fileName() == key) names << item.fileName();
      }
      // Inserted even when empty, so the file shows that the type was asked for.
      route.insert(key, names);
    }
  }
  return route;
}

bool write(const Route& route, const QString& path) {
  QVariantMap object;
  for (auto it = route.begin(); it != route.end(); ++it) object.insert(it.key(), it.value());
  const Result<QByteArray> data = KCManager::dataWithJSONObject(object);
  if (!data) {
    KC_LOG("", "%s", qUtf8Printable(data.error()->description));
    return false;
  }
  QString failure;
  if (!Paths::writePrivateFile(path, *data, &failure)) {
    KC_LOG("", "Failed:write[%s, path=%s]", qUtf8Printable(failure), qUtf8Printable(path));
    return false;
  }
  return true;
}

Result<Route> read(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return KCExtensions::errorWithKCErrorCode(KCErrorFileNotFound, file.errorString() + ": " + path);
  const Result<QVariant> parsed = KCManager::JSONObjectWithData(file.readAll());
  if (!parsed) return *parsed.error();
  const QVariant& object = *parsed;
  // Valid JSON such as [1, 2] parses but is no object.
  if (object.typeId() != QMetaType::QVariantMap) return KCExtensions::errorWithKCErrorCode(KCErrorFormat);
  Route route;
  const QVariantMap members = object.toMap();
  for (auto it = members.begin(); it != members.end(); ++it) {
    if (!KCManager::reversedSettingTypeDictionary().contains(it.key()) ||
        it.value().typeId() != QMetaType::QVariantList) {
      KC_LOG("", "skipped route member:%s", qUtf8Printable(it.key()));
      continue;
    }
    QStringList names;
    for (const QVariant& name : it.value().toList()) {
      // The type is tested first, because toString() would turn the number 7 into a valid name.
      if (name.typeId() == QMetaType::QString && isSinglePathComponent(name.toString())) {
        names << name.toString();
      } else {
        KC_LOG("", "skipped route item:%s/%s", qUtf8Printable(it.key()), qUtf8Printable(name.toString()));
      }
    }
    // A known key stays even if all its names were dropped.
    route.insert(it.key(), names);
  }
  return route;
}

}  // namespace kc::KCRouteFile
