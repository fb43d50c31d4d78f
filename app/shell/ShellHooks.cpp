#include "ShellHooks.h"

#include <QFile>

namespace kc {

DelegateSyncHooks::DelegateSyncHooks(std::shared_ptr<DelegateState> state) : state_(std::move(state)) {}

bool DelegateSyncHooks::onlineFlag() { return state_->onlineFlag; }

std::optional<QString> DelegateSyncHooks::moveToTrash(const QString& path) {
  QString inTrash;
  if (!QFile::moveToTrash(path, &inTrash)) return std::nullopt;
  return inTrash;
}

void DelegateSyncHooks::setSyncMode(int mode) { state_->syncMode = mode; }

int DelegateSyncHooks::backupMode() { return state_->backupMode; }

// The desktop message window and the status item come with later parts of the shell.
void DelegateSyncHooks::showDeskTopMessage(const QString&, const QString&, int) {}
void DelegateSyncHooks::updateMenuTooltip() {}
void DelegateSyncHooks::updateMenuIcon() {}
void DelegateSyncHooks::setMenuToolTip(const QString&) {}
void DelegateSyncHooks::setMenuIconImage(const QString&) {}
void DelegateSyncHooks::menuItemNeedsDisplay() {}

DelegateBackupHooks::DelegateBackupHooks(std::shared_ptr<DelegateState> state) : state_(std::move(state)) {}

int DelegateBackupHooks::restoreMode() { return state_->restoreMode; }

void DelegateBackupHooks::setBackupMode(int mode) { state_->backupMode = mode; }

// The status item, the desktop message window and the preferences window come with later parts
// of the shell.
void DelegateBackupHooks::updateMenuTooltip() {}
void DelegateBackupHooks::updateMenuIcon() {}
void DelegateBackupHooks::menuItemNeedsDisplay() {}
void DelegateBackupHooks::showDeskTopMessage(const QString&, const QString&, int) {}
void DelegateBackupHooks::updateBackupDate() {}

}  // namespace kc
