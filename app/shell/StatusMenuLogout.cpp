// The status menu's logout: the user's consent, the timers and the watcher stopped and no sync
// started from then on, every window of the session closed, the stopped work let end, the session
// ended, and the login dialog again; the new login starts the timers again.
#include <QScopeGuard>

#include "Alerts.h"
#include "DelegateActions.h"
#include "ForgetPassword.h"
#include "RunningWorkQuestions.h"
#include "StatusDisplay.h"
#include "StatusMenu.h"
#include "ThumbnailFileManager.h"
#include "WinManager.h"

namespace kc {
namespace {

// Closes each window of a copy of the list: a window leaves the list as it closes.
template <typename Window>
void closeAll(const QList<std::shared_ptr<Window>>& windows) {
  for (const std::shared_ptr<Window>& window : QList<std::shared_ptr<Window>>(windows)) window->close();
}

}  // namespace

void StatusMenuController::logoutMenuAction() {
  if (loggingOut_) return;
  loggingOut_ = true;
  const auto done = qScopeGuard([this] { loggingOut_ = false; });
  switch (askToStopRunningWork(*runningWork_, "syncLogoutConfirmMessage", "backupLogoutConfirmMessage")) {
    case RunningWorkAnswer::Declined:
      return;
    case RunningWorkAnswer::NothingAsked:
      if (Alerts::show("confirmDialogTitle", "logoutConfirmMessage", "yes", "no") != Alerts::kDefaultButton)
        return;
      break;
    case RunningWorkAnswer::StopConfirmed:
      break;
  }
  delegate_->stopStartingWork();
  forgetStoredPassword();

  closeAll(WinManager::sharedInstance().cloudFileWinControllerArray());
  closeAll(WinManager::sharedInstance().propertyWinControllerArray());
  windows_.allSubWindowClose();
  // A cancelled sync or backup writes its state through the backend as it ends.
  delegate_->waitForCancelledWork();
  delegate_->logout();
  ThumbnailFileManager::sharedInstance().clearList();

  status_->updateMenuItem();
  if (!delegate_->loginWithAuto(false)) return;
  delegate_->resumeStartingWork();
  status_->updateMenuItem();
  newWindowMenuAction();
}

}  // namespace kc
