/*
 * Turns the encrypted values of Chrome's cookie databases into a plain list and back. read()
 * yields the list that save() stores, and load() yields it again for write(). Reading works on
 * snapshots, while write() updates the real files, one transaction each. The list names each
 * database by its path relative to the data folder, as databases() gives it, and that path ties a
 * value to its target in another data folder.
 */
#include "adapters/ChromeCookieValues.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include "AppLog.h"
#include "adapters/DatabaseSnapshot.h"
#include "adapters/KCException.h"
#include "sqlite/FMDatabase.h"
#include "sqlite/FMDatabaseQueue.h"
#include "sqlite/FMResultSet.h"

namespace kc::ChromeCookieValues {
namespace {

// The first database version whose plain cookie values begin with the digest of the host.
constexpr int kHostDigestVersion = 24;

// Gives 0 when the query fails or there is no version row; 0 is below kHostDigestVersion, so such
// a database counts as one without digests.
int databaseVersion(FMDatabase& db) {
  auto meta = db.executeQuery(QStringLiteral("SELECT value FROM meta WHERE key = 'version'"));
  return meta && meta->next() ? meta->intForColumnIndex(0) : 0;
}

struct EncryptedRow {
  QString hostKey;
  QString name;
  QString path;
  QByteArray encrypted;
};

// The rows with an encrypted value of one database, read from a snapshot; false when it cannot be
// read.
bool encryptedRows(const QString& database, int& version, QList<EncryptedRow>& rows) {
  try {
    readDatabaseSnapshot(database, [&](FMDatabase& db) {
      version = databaseVersion(db);
      // Throws instead of returning null, so the result can be used unchecked, and a failed query
      // ends in the catch below.
      auto result =
          executeSnapshotQuery(db, QStringLiteral("SELECT host_key, name, path, encrypted_value FROM cookies"
                                                  " WHERE length(encrypted_value) > 0"));
      while (result->next())
        rows << EncryptedRow{result->stringForColumnIndex(0), result->stringForColumnIndex(1),
                             result->stringForColumnIndex(2), result->dataForColumnIndex(3)};
    });
  } catch (const KCException& failure) {
    KC_LOG("", "Failed:cookies[%s]", qUtf8Printable(database));
    return false;
  }
  // Also reached when the database vanished after it was listed: the callback is then not run, so
  // the rows stay empty and the version keeps the caller's 0.
  return true;
}

}  // namespace

// The comparison is exact and case-sensitive: any name other than "Chromium" asks for Chrome's
// password.
std::optional<QByteArray> safeStoragePassword(const QString& appName) {
  return KCChromeCookieCipher::applicationPassword(appName == QLatin1String("Chromium") ? "chromium"
                                                                                        : "chrome");
}

bool save(const QString& itemFolder, const QVariantList& values) {
  QSaveFile file(QDir(itemFolder).filePath(QString::fromLatin1(kFileName)));
  // The permissions are narrowed before the first byte is written, because the values are stored
  // in plain form. A failing step ends the chain before commit(), which leaves an earlier file of
  // that name untouched.
  return file.open(QIODevice::WriteOnly) &&
         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
         file.write(QJsonDocument::fromVariant(values).toJson(QJsonDocument::Compact)) >= 0 && file.commit();
}

std::optional<QVariantList> load(const QString& itemFolder) {
  QFile file(QDir(itemFolder).filePath(QString::fromLatin1(kFileName)));
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) return QVariantList();
  // Content that is not a JSON array also comes out as an empty list, not as nullopt.
  return QJsonDocument::fromJson(file.readAll()).toVariant().toList();
}

QStringList databases(const QString& dataFolder) {
  QStringList found;
  const QDir folder(dataFolder);
  for (const QString& profile :
       folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name)) {
    for (const QString& file :
         {profile + QStringLiteral("/Network/Cookies"), profile + QStringLiteral("/Cookies")}) {
      // A profile that has both files contributes only Network/Cookies, since the search stops at
      // the first hit.
      if (QFileInfo(folder.filePath(file)).isFile()) {
        found << file;
        break;
      }
    }
  }
  return found;
}

QVariantList read(const QString& dataFolder, KCChromeCookieCipher& cipher, int& undecryptable) {
  QVariantList values;
  undecryptable = 0;
  for (const QString& file : databases(dataFolder)) {
    int version = 0;
    QList<EncryptedRow> rows;
    // A database that cannot be read is logged and passed over; its rows are not part of the
    // undecryptable count.
    if (!encryptedRows(QDir(dataFolder).filePath(file), version, rows)) continue;
    for (const EncryptedRow& row : rows) {
      const std::optional<QByteArray> plain =
          cipher.decrypt(row.encrypted, row.hostKey, version >= kHostDigestVersion);
      if (!plain) {
        ++undecryptable;
        continue;
      }
      values << QVariantMap{{"file", file},
                            {"host_key", row.hostKey},
                            {"name", row.name},
                            {"path", row.path},
                            {"value", QString::fromUtf8(*plain)}};
    }
  }
  return values;
}

bool write(const QString& dataFolder, const QVariantList& values, KCChromeCookieCipher& cipher) {
  // Grouped by database, so that each file is opened once and all its values share one
  // transaction.
  QMap<QString, QVariantList> byFile;
  for (const QVariant& value : values) {
    const QString file = value.toMap().value("file").toString();
    // Only the databases of this folder, by the names found here.
    if (databases(dataFolder).contains(file)) byFile[file] << value;
  }
  bool written = true;
  for (auto it = byFile.cbegin(); it != byFile.cend(); ++it) {
    FMDatabaseQueue queue(QDir(dataFolder).filePath(it.key()));
    const bool committed = queue.inTransaction([&](FMDatabase& db, bool* rollback) {
      // The target's version decides, not that of the database the value came from: a value read
      // from version 23 is encrypted with the digest when it lands in version 24.
      const bool digest = databaseVersion(db) >= kHostDigestVersion;
      for (const QVariant& item : it.value()) {
        const QVariantMap row = item.toMap();
        const QString host = row.value("host_key").toString();
        const std::optional<QByteArray> sealed =
            cipher.encrypt(row.value("value").toString().toUtf8(), host, digest);
        // Only existing rows are changed. A cookie the target lacks matches nothing, which SQL
        // does not treat as an error, so it is not inserted.
        if (!sealed || !db.executeUpdate(QStringLiteral("UPDATE cookies SET encrypted_value = ?, value = ''"
                                                        " WHERE host_key = ? AND name = ? AND path = ?"),
                                         QVariantList{*sealed, host, row.value("name"), row.value("path")})) {
          *rollback = true;
          // One failed value undoes the updates already made to this database; databases committed
          // earlier in the loop keep theirs, and later ones are still tried.
          return;
        }
      }
    });
    if (!committed) {
      KC_LOG("", "Failed:cookies[%s]", qUtf8Printable(it.key()));
      written = false;
    }
  }
  return written;
}

int unreadable(const QString& dataFolder, KCChromeCookieCipher& cipher) {
  int count = 0;
  for (const QString& file : databases(dataFolder)) {
    int version = 0;
    QList<EncryptedRow> rows;
    // Gives up at the first unreadable database, unlike read(), so that a partial count is not
    // taken for the total.
    if (!encryptedRows(QDir(dataFolder).filePath(file), version, rows)) return -1;
    for (const EncryptedRow& row : rows)
      if (!cipher.decrypt(row.encrypted, row.hostKey, version >= kHostDigestVersion)) ++count;
  }
  return count;
}

}  // namespace kc::ChromeCookieValues
