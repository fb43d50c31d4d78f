#include "adapters/DatabaseSnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "FileManagerUtil.h"
#include "adapters/KCException.h"
#include "sqlite/FMDatabase.h"
#include "sqlite/FMResultSet.h"

namespace kc {
namespace {

// A private folder holding the copies; removed with everything in it when the read ends.
class SnapshotFolder {
 public:
  SnapshotFolder() : path_(Util::temporaryFile()) {
    if (!path_.isEmpty() && !QDir().mkpath(path_)) path_.clear();
  }
  ~SnapshotFolder() {
    if (!path_.isEmpty()) QDir(path_).removeRecursively();
  }
  SnapshotFolder(const SnapshotFolder&) = delete;
  SnapshotFolder& operator=(const SnapshotFolder&) = delete;

  const QString& path() const { return path_; }

 private:
  QString path_;
};

[[noreturn]] void fail(const QString& path, const QString& reason) {
  throw KCException(QStringLiteral("KCDatabaseUnreadable"), QStringLiteral("%1: %2").arg(reason, path));
}

void copy(const QString& from, const QString& to) {
  QFile source(from);
  if (!source.copy(to)) fail(from, QStringLiteral("cannot copy the database (%1)").arg(source.errorString()));
}

}  // namespace

bool readDatabaseSnapshot(const QString& path, const std::function<void(FMDatabase& db)>& read) {
  if (!QFileInfo::exists(path)) return false;
  const SnapshotFolder folder;
  if (folder.path().isEmpty()) fail(path, QStringLiteral("no temporary folder for a copy of the database"));
  const QString snapshot = QDir(folder.path()).filePath(QFileInfo(path).fileName());
  copy(path, snapshot);
  // What the program wrote since its last checkpoint is only in the write-ahead log; what a commit
  // under way has overwritten in the database file is only in the rollback journal, which the
  // copy then rolls back as SQLite would the original. The shared-memory index is rebuilt.
  for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-journal")})
    if (QFileInfo::exists(path + suffix)) copy(path + suffix, snapshot + suffix);

  const std::shared_ptr<FMDatabase> db = FMDatabase::databaseWithPath(snapshot);
  if (!db->open()) fail(path, QStringLiteral("cannot open the database (%1)").arg(db->lastErrorMessage()));
  try {
    read(*db);
  } catch (const KCException& exception) {
    // Named after the program's file, not the copy.
    fail(path, exception.reason());
  }
  db->close();
  return true;
}

std::unique_ptr<FMResultSet> executeSnapshotQuery(FMDatabase& db, const QString& sql) {
  std::unique_ptr<FMResultSet> rows = db.executeQuery(sql);
  if (!rows)
    throw KCException(QStringLiteral("KCDatabaseUnreadable"),
                      QStringLiteral("cannot read the database (%1)").arg(db.lastErrorMessage()));
  return rows;
}

}  // namespace kc
