/*
 * Derives a file's sync state from the running transfers and the local copy's date, and maps that
 * state to a badge.
 */
#include "FileSyncState.h"

#include <QFileInfo>

#include "SyncEntry.h"
#include "SyncManager.h"

namespace kc::FileSyncState {

int of(const QString& cloudPath, const QDateTime& modDate) {
  // Asked first, so that a transfer wins over whatever the local copy's date says.
  if (SyncManager::sharedInstance().isSyncingAtPath(cloudPath)) return kSyncing;
  const std::optional<QString> localPath = SyncManager::localPath(cloudPath);
  if (!localPath) return kNone;
  const QFileInfo local(*localPath);
  // isFile() is also false when nothing exists at the path.
  if (!local.isFile() || !local.lastModified().isValid()) return kNone;
  return compareModDates(local.lastModified(), modDate) == 0 ? kInStep : kNone;
}

QString overlayName(int state) {
  switch (state) {
    case kInStep:
      return QStringLiteral("icon_33_16");
    case kSyncing:
      return QStringLiteral("icon_32_16");
    default:
      return {};
  }
}

}  // namespace kc::FileSyncState
