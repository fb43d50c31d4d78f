/*
 * Turns the hooks of the sync and of the backup into reads and writes of the shared DelegateState
 * and into calls on the status display. The two classes meet in that state: the backup stores
 * backupMode and the sync reads it, which works only when both are made with the same
 * DelegateState. Moves to the Trash and the two optional callbacks are the only calls that go
 * elsewhere.
 */
#include "ShellHooks.h"

#include "Trash.h"

namespace kc {

// The state and the status display are used later without a null check, so both must be given;
// only the callback may be empty.
DelegateSyncHooks::DelegateSyncHooks(std::shared_ptr<DelegateState> state,
                                     std::shared_ptr<StatusDisplay> status,
                                     std::function<void()> checkConnection)
    : state_(std::move(state)), status_(std::move(status)), checkConnection_(std::move(checkConnection)) {}

bool DelegateSyncHooks::onlineFlag() { return state_->onlineFlag; }

// The outcome comes back unchanged: it holds the path in the Trash on success, or the refusal text
// when the item stayed.
Trash::Outcome DelegateSyncHooks::moveToTrash(int folderFd, const QString& name,
                                              const QString& originalPath) {
  return Trash::moveIn(folderFd, name, originalPath);
}

void DelegateSyncHooks::setSyncMode(int mode) { state_->syncMode = mode; }

int DelegateSyncHooks::backupMode() { return state_->backupMode; }

void DelegateSyncHooks::showDeskTopMessage(const QString& title, const QString& message, int timeoutSeconds) {
  status_->showDeskTopMessage(title, message, timeoutSeconds);
}
void DelegateSyncHooks::updateMenuTooltip() { status_->updateMenuTooltip(); }
void DelegateSyncHooks::updateMenuIcon() { status_->updateMenuIcon(); }
void DelegateSyncHooks::setMenuToolTip(const QString& toolTip) { status_->setMenuToolTip(toolTip); }
void DelegateSyncHooks::setMenuIconImage(const QString& imageName) { status_->setMenuIconImage(imageName); }
void DelegateSyncHooks::menuItemNeedsDisplay() { status_->menuItemNeedsDisplay(); }
void DelegateSyncHooks::transferFailed() {
  // Calling an empty std::function throws std::bad_function_call, hence the test. The callback
  // runs on the thread that reports the failure.
  if (checkConnection_) checkConnection_();
}

DelegateBackupHooks::DelegateBackupHooks(std::shared_ptr<DelegateState> state,
                                         std::shared_ptr<StatusDisplay> status,
                                         std::function<void()> updateBackupDate)
    : state_(std::move(state)), status_(std::move(status)), updateBackupDate_(std::move(updateBackupDate)) {}

int DelegateBackupHooks::restoreMode() { return state_->restoreMode; }

// Seen by the sync through DelegateSyncHooks::backupMode() at its next call.
void DelegateBackupHooks::setBackupMode(int mode) { state_->backupMode = mode; }

void DelegateBackupHooks::updateMenuTooltip() { status_->updateMenuTooltip(); }
void DelegateBackupHooks::updateMenuIcon() { status_->updateMenuIcon(); }
void DelegateBackupHooks::menuItemNeedsDisplay() { status_->menuItemNeedsDisplay(); }
void DelegateBackupHooks::showDeskTopMessage(const QString& title, const QString& message,
                                             int timeoutSeconds) {
  status_->showDeskTopMessage(title, message, timeoutSeconds);
}
void DelegateBackupHooks::updateBackupDate() {
  // Runs on the backup's own thread, so the function given must itself move any window work to the
  // main thread.
  if (updateBackupDate_) updateBackupDate_();
}

}  // namespace kc
