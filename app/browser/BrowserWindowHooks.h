// The cloud file windows as the folder sync and the settings backup reach them: every open
// window of WinManager's list reloads its views, spins or stops its sync or backup indicator,
// shows the backup item's label and revalidates its toolbar.
//
// Thread safety: cloudFileNeedsDisplay() may be called from any thread and posts to the main
// queue; showSyncRunning() and showBackupRunning() are called on the main queue, as the sync and
// the backup do. The windows are walked on the main thread only.
#pragma once

#include "SyncHooks.h"
#include "backup/BackupHooks.h"

namespace kc {

class BrowserWindowHooks : public SyncBrowserHooks, public BackupBrowserHooks {
 public:
  // The indicator images: spinning while a run goes on, still otherwise.
  static inline const QString kSyncRunningImage = QStringLiteral("icon_117_32");
  static inline const QString kSyncIdleImage = QStringLiteral("icon_125_32");
  static inline const QString kBackupRunningImage = QStringLiteral("icon_116_32");
  static inline const QString kBackupIdleImage = QStringLiteral("icon_192_32");

  // The backup item's label key while a backup runs or not.
  static QString backupStatusLabelKey(bool running);

  void cloudFileNeedsDisplay() override;
  void showSyncRunning(bool running) override;
  void showBackupRunning(bool running) override;
};

}  // namespace kc
