// What the settings backup needs of the layers above it and beside it, which it may not include:
// the application shell's status item, balloons and preferences window, the cloud file windows'
// backup indicator, and whether the folder sync's cleanup runs. Hook interfaces of the
// application's one shape (ApplicationRoot.h); the none() stand-ins are what a process without a
// shell gets: no status item, no windows, no cleanup running.
//
// Thread safety: BackupShellHooks and BackupCleanupHooks are called from the backup's run thread
// and from the thread that cancels; implementations post to the main queue where they touch
// windows. showBackupRunning() is called on the main queue only.
#pragma once

#include <QString>
#include <memory>

namespace kc {

class BackupShellHooks {
 public:
  virtual ~BackupShellHooks() = default;
  // 1 while a settings restore runs; the backup then leaves the status item alone.
  virtual int restoreMode() = 0;
  // The status item's backup mode: 1 while a backup runs, 0 otherwise.
  virtual void setBackupMode(int mode) = 0;
  // Recompute the status item's tooltip and icon from the current modes, and redraw it.
  virtual void updateMenuTooltip() = 0;
  virtual void updateMenuIcon() = 0;
  virtual void menuItemNeedsDisplay() = 0;
  // The transient notification (shown only when the user asked for them).
  virtual void showDeskTopMessage(const QString& title, const QString& message, int timeoutSeconds) = 0;
  // The preferences window shows the last automatic and manual backup dates again.
  virtual void updateBackupDate() = 0;

  static std::shared_ptr<BackupShellHooks> none();
};

class BackupBrowserHooks {
 public:
  virtual ~BackupBrowserHooks() = default;
  // Every cloud file window's backup indicator spins and its status item reads "stop" (running),
  // or stops and reads the backup's name; the toolbar revalidates.
  virtual void showBackupRunning(bool running) = 0;

  static std::shared_ptr<BackupBrowserHooks> none();
};

class BackupCleanupHooks {
 public:
  virtual ~BackupCleanupHooks() = default;
  // True while a cleanup of unfinished uploads runs; a backup then refuses to start.
  virtual bool isCleanupRunning() = 0;

  static std::shared_ptr<BackupCleanupHooks> none();
};

// The hooks a BackupManager calls, held for as long as it lives.
struct BackupHooks {
  std::shared_ptr<BackupShellHooks> shell = BackupShellHooks::none();
  std::shared_ptr<BackupBrowserHooks> browser = BackupBrowserHooks::none();
  std::shared_ptr<BackupCleanupHooks> cleanup = BackupCleanupHooks::none();
};

}  // namespace kc
