/*
 * Walks the path from the cloud root down, listing each parent until a name is absent, then makes
 * that folder and the ones below it without listing again.
 */
#include "SyncCloudFolder.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>

#include "AppLog.h"

namespace kc {

MissingCloudFolder makeMissingCloudFolder(Storage& storage, const QString& cloudPath) {
  QString parent = QStringLiteral("/");
  bool made = false;
  for (const QString& name : cloudPath.split(u'/', Qt::SkipEmptyParts)) {
    // The root is held as "/", so it is dropped here to give /a and not //a.
    const QString path = (parent == u'/' ? QString() : parent) + u'/' + name;
    // Below a folder made here nothing can be listed yet.
    if (!made) {
      const QList<CloudEntry> entries = storage.getList(parent);
      // Checked before the entries are searched, so a failed listing is not taken for a missing
      // folder.
      if (const std::optional<Error> failure = storage.error()) {
        KC_LOG("", "Failed:Storage::getList:[%s]", qUtf8Printable(failure->description));
        return MissingCloudFolder::Unlisted;
      }
      const bool present = std::any_of(entries.cbegin(), entries.cend(),
                                       [&](const CloudEntry& entry) { return entry.name == name; });
      if (present) {
        parent = path;
        continue;
      }
    }
    storage.mkdir(path, QDateTime());
    if (const std::optional<Error> failure = storage.error()) {
      KC_LOG("", "Failed:Storage::mkdir:[%s]", qUtf8Printable(failure->description));
      return MissingCloudFolder::NotMade;
    }
    KC_LOG("", "Made again:missing cloud folder[path=%s]", qUtf8Printable(path));
    made = true;
    parent = path;
  }
  // An empty path or "/" gives Present without a call to the storage.
  return made ? MissingCloudFolder::MadeAgain : MissingCloudFolder::Present;
}

}  // namespace kc
