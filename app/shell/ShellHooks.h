// The shell's side of the folder sync's and the settings backup's hooks: the delegate's state
// read and set from their threads, and the user's Trash. The status item, the desktop messages
// and the preferences window are not part of the shell yet; until they are, the calls that
// would redraw or update them do nothing.
//
// Thread safety: any thread; the state is atomic.
#pragma once

#include <memory>

#include "DelegateState.h"
#include "SyncHooks.h"
#include "backup/BackupHooks.h"

namespace kc {

class DelegateSyncHooks : public SyncShellHooks {
 public:
  explicit DelegateSyncHooks(std::shared_ptr<DelegateState> state);

  bool onlineFlag() override;
  void showDeskTopMessage(const QString& title, const QString& message, int timeoutSeconds) override;
  std::optional<QString> moveToTrash(const QString& path) override;
  void setSyncMode(int mode) override;
  int backupMode() override;
  void updateMenuTooltip() override;
  void updateMenuIcon() override;
  void setMenuToolTip(const QString& toolTip) override;
  void setMenuIconImage(const QString& imageName) override;
  void menuItemNeedsDisplay() override;

 private:
  const std::shared_ptr<DelegateState> state_;
};

class DelegateBackupHooks : public BackupShellHooks {
 public:
  explicit DelegateBackupHooks(std::shared_ptr<DelegateState> state);

  int restoreMode() override;
  void setBackupMode(int mode) override;
  void updateMenuTooltip() override;
  void updateMenuIcon() override;
  void menuItemNeedsDisplay() override;
  void showDeskTopMessage(const QString& title, const QString& message, int timeoutSeconds) override;
  void updateBackupDate() override;

 private:
  const std::shared_ptr<DelegateState> state_;
};

}  // namespace kc
