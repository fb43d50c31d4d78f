#include "adapters/KCiTunes.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "AppLog.h"
#include "Plist.h"
#include "adapters/KCApplication.h"
#include "core/KCDateExtensions.h"

namespace kc {
namespace {

// A value as text: dates in ISO 8601, data as hexadecimal in groups of four bytes between angle
// brackets, other scalars as their text; a missing value and containers give "".
QString textOf(const QVariant& value) {
  if (!value.isValid()) return QStringLiteral("");
  switch (value.typeId()) {
    case QMetaType::QDateTime:
      return KCExtensions::ISO8601String(value.toDateTime());
    case QMetaType::Bool:
      return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QByteArray: {
      const QByteArray hex = value.toByteArray().toHex();
      QStringList groups;
      for (qsizetype i = 0; i < hex.size(); i += 8) groups << QString::fromLatin1(hex.mid(i, 8));
      return "<" + groups.join(' ') + ">";
    }
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
      return QStringLiteral("");
    default:
      return value.toString();
  }
}

}  // namespace

QVariantList KCiTunes::backupObject() const {
  QVariantList records;
  for (const QString& folder : KCApplication::itunesTargetPaths()) {
    const QString file = QDir(folder).filePath("Info.plist");
    if (!QFileInfo(file).isFile()) continue;
    const QVariant info = Plist::readFile(file);
    if (info.typeId() != QMetaType::QVariantMap) {
      KC_LOG("", "Unreadable %s", qUtf8Printable(file));
      continue;
    }
    const QVariantMap dictionary = info.toMap();
    QVariantMap record;
    for (const char* key : kKCiTunesBackupKeys) {
      const QString name = QString::fromLatin1(key);
      record.insert(name, textOf(dictionary.value(name)));
    }
    records << record;
  }
  return records;
}

QVariantMap KCiTunes::playlistObject() const {
  QVariantMap playlists;
  for (const MusicSource& source : itunesApplication()->sources())
    for (const MusicPlaylist& playlist : source.playlists)
      playlists.insert(playlist.name, playlist.trackNames);
  return playlists;
}

}  // namespace kc
