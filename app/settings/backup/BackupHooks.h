// What the settings backup needs of the layers above it, which it may not include: the
// application shell's status item, balloons and preferences window, and the cloud file windows'
// backup indicator. The shell installs real ones; tests install recording ones. Each hook does
// nothing unless overridden, which is what a process without a shell gets.
//
// Thread safety: BackupShellHooks is called from the backup's run thread and from the thread
// that cancels; implementations post to the main queue where they touch windows.
// showBackupRunning() is called on the main queue only.
#pragma once

#include <QString>
#include <memory>

namespace kc {

class BackupShellHooks {
 public:
  virtual ~BackupShellHooks() = default;
  // 1 while a settings restore runs; the backup then leaves the status item alone.
  virtual int restoreMode() { return 0; }
  // The status item's backup mode: 1 while a backup runs, 0 otherwise.
  virtual void setBackupMode(int /*mode*/) {}
  // Recompute the status item's tooltip and icon from the current modes, and redraw it.
  virtual void updateMenuTooltip() {}
  virtual void updateMenuIcon() {}
  virtual void menuItemNeedsDisplay() {}
  // The transient notification (shown only when the user asked for them).
  virtual void showDeskTopMessage(const QString& /*title*/, const QString& /*message*/,
                                  int /*timeoutSeconds*/) {}
  // The preferences window shows the last automatic and manual backup dates again.
  virtual void updateBackupDate() {}
};

class BackupBrowserHooks {
 public:
  virtual ~BackupBrowserHooks() = default;
  // Every cloud file window's backup indicator spins and its status item reads "stop" (running),
  // or stops and reads the backup's name; the toolbar revalidates.
  virtual void showBackupRunning(bool /*running*/) {}
};

// The hooks a BackupManager calls, held for as long as it lives.
struct BackupHooks {
  std::shared_ptr<BackupShellHooks> shell;
  std::shared_ptr<BackupBrowserHooks> browser;

  // Stand-ins for a process without a shell: no status item, no windows.
  static BackupHooks none();
};

}  // namespace kc
