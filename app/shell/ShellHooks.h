// The shell's side of the folder sync's and the settings backup's hooks: the delegate's state
// read and set from their threads, the status-bar item and its notifications, and the user's
// Trash; the backup's end reaches the preferences window's backup page through the function the
// backup hooks are made with (nothing without one).
//
// Thread safety: any thread; the state is atomic and the status display posts its changes.
#pragma once

#include <functional>
#include <memory>

#include "DelegateState.h"
#include "StatusDisplay.h"
#include "SyncHooks.h"
#include "backup/BackupHooks.h"

namespace kc {

class DelegateSyncHooks : public SyncShellHooks {
 public:
  // `checkConnection` is called from the sync's threads when a transfer failed; empty does nothing.
  DelegateSyncHooks(std::shared_ptr<DelegateState> state, std::shared_ptr<StatusDisplay> status,
                    std::function<void()> checkConnection = {});

  bool onlineFlag() override;
  void showDeskTopMessage(const QString& title, const QString& message, int timeoutSeconds) override;
  Trash::Outcome moveToTrash(int folderFd, const QString& name, const QString& originalPath) override;
  void setSyncMode(int mode) override;
  int backupMode() override;
  void updateMenuTooltip() override;
  void updateMenuIcon() override;
  void setMenuToolTip(const QString& toolTip) override;
  void setMenuIconImage(const QString& imageName) override;
  void menuItemNeedsDisplay() override;
  void transferFailed() override;

 private:
  const std::shared_ptr<DelegateState> state_;
  const std::shared_ptr<StatusDisplay> status_;
  const std::function<void()> checkConnection_;
};

class DelegateBackupHooks : public BackupShellHooks {
 public:
  // `updateBackupDate` is called from the backup's run thread (BackupSettingsPage::updateBackupDate
  // posts its work to the main queue); empty does nothing.
  DelegateBackupHooks(std::shared_ptr<DelegateState> state, std::shared_ptr<StatusDisplay> status,
                      std::function<void()> updateBackupDate = {});

  int restoreMode() override;
  void setBackupMode(int mode) override;
  void updateMenuTooltip() override;
  void updateMenuIcon() override;
  void menuItemNeedsDisplay() override;
  void showDeskTopMessage(const QString& title, const QString& message, int timeoutSeconds) override;
  void updateBackupDate() override;

 private:
  const std::shared_ptr<DelegateState> state_;
  const std::shared_ptr<StatusDisplay> status_;
  const std::function<void()> updateBackupDate_;
};

}  // namespace kc
