// The window interface's calls: the views' reload, and those the bottom bar answers.
#include "CloudFileWinController.h"

namespace kc {

void CloudFileWinController::reloadFileViews() { reloadKeepingSelection(); }

void CloudFileWinController::validateToolbarItems() { validateMenuItems(); }

void CloudFileWinController::setSyncIndicator(const QString& imageName, bool animating) {
  statusBar_->setSyncIndicator(imageName, animating);
}

void CloudFileWinController::setBackupIndicator(const QString& imageName, bool animating) {
  statusBar_->setBackupIndicator(imageName, animating);
}

void CloudFileWinController::setBackupStatusLabel(const QString& label) {
  statusBar_->setBackupStatusLabel(label);
}

void CloudFileWinController::showOnlineState(bool online) { statusBar_->showOnlineState(online); }

}  // namespace kc
