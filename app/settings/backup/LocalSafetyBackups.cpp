/*
 * Names safety backups by their start time and prunes the old ones. removeAllButNewest() lists the
 * library folder, picks the entries that are real folders with a start time as name, and deletes
 * those beyond the newest few.
 */
#include "backup/LocalSafetyBackups.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "AppLog.h"
#include "DateText.h"
#include "FileManagerUtil.h"

namespace kc::LocalSafetyBackups {
namespace {

constexpr const char* kNameFormat = "yyyyMMddHHmmss";

// A symbolic link is left out even when its name fits, so pruning stays with folders that lie in
// the library itself.
bool isSafetyBackup(const QFileInfo& entry) {
  return entry.isDir() && !entry.isSymLink() && isFolderName(entry.fileName());
}

}  // namespace

QString folderName(const QDateTime& startDate) { return Util::yyyymmddhhmmss(startDate); }

// 20260401123000 passes, while 20261301123000 has the right length but fails for its month 13.
bool isFolderName(const QString& name) {
  return name.size() == 14 && QDateTime::fromString(name, QLatin1String(kNameFormat)).isValid();
}

void removeAllButNewest() {
  const QDir library(Util::kestrumCloudLibraryPath());
  QFileInfoList backups;
  for (const QFileInfo& entry : library.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
    if (isSafetyBackup(entry)) backups << entry;
  // Their names are their times: newest first.
  std::sort(backups.begin(), backups.end(),
            [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() > b.fileName(); });
  // mid() past the end gives an empty list, so with three or fewer backups nothing is removed.
  for (const QFileInfo& old : backups.mid(kKeptSafetyBackups)) {
    KC_LOG("", "removing safety backup:%s", qUtf8Printable(old.filePath()));
    if (!QDir(old.filePath()).removeRecursively())
      KC_LOG("", "Failed:NSFileManager::removeItemAtPath[%s]", qUtf8Printable(old.filePath()));
  }
}

}  // namespace kc::LocalSafetyBackups
