#include "AppDelegate.h"

#include <QCoreApplication>
#include <thread>

#include "AccountSetup.h"
#include "AgreementWinController.h"
#include "Alerts.h"
#include "AppLog.h"
#include "ApplicationDefaults.h"
#include "ApplicationRoot.h"
#include "Bundle.h"
#include "Crypt.h"
#include "DelegateActions.h"
#include "Dispatch.h"
#include "FatalAlert.h"
#include "InitImportGuideWinController.h"
#include "InitRestoreConfirmWinController.h"
#include "LoginWinController.h"
#include "OnlineGuard.h"
#include "ProcessExit.h"
#include "RunningWorkQuestions.h"
#include "Server.h"
#include "ShellFeatures.h"
#include "ShellHooks.h"
#include "Storage.h"
#include "StorageSessionEnding.h"
#include "SyncManager.h"
#include "ThumbnailFileManager.h"
#include "UserDefaults.h"
#include "backup/BackupManager.h"

namespace kc {

struct AppDelegate::Dialogs {
  explicit Dialogs(AppDelegate& delegate)
      : agreement([&delegate] { return delegate.terminate(); }),
        login([&delegate] { return delegate.terminate(); }),
        setup(login, restoreOffer, importGuide, delegate.features_) {}

  AgreementWinController agreement;
  LoginWinController login;
  InitRestoreConfirmWinController restoreOffer;
  InitImportGuideWinController importGuide;
  AccountSetup setup;
};

class AppDelegate::Actions : public DelegateActions {
 public:
  explicit Actions(AppDelegate& delegate) : delegate_(delegate) {}

  bool terminate() override { return delegate_.terminate(); }
  void stopStartingWork() override { delegate_.stopStartingWork(); }
  void resumeStartingWork() override { delegate_.resumeStartingWork(); }
  void waitForCancelledWork() override { delegate_.waitForCancelledWork(); }
  void logout() override { delegate_.logout(); }
  bool loginWithAuto(bool autoLogin) override { return delegate_.dialogs_->setup.loginWithAuto(autoLogin); }

 private:
  AppDelegate& delegate_;
};

void AppDelegate::initialize() { registerApplicationDefaults(); }

AppDelegate::AppDelegate(std::shared_ptr<ShellFeatures> features, bool launchedAsLoginItem,
                         std::shared_ptr<DelegateState> state)
    : state_(std::move(state)),
      features_(std::move(features)),
      launchedAsLoginItem_(launchedAsLoginItem),
      dialogs_(std::make_unique<Dialogs>(*this)),
      actions_(std::make_shared<Actions>(*this)) {}

AppDelegate::~AppDelegate() { features_->setDelegateActions(DelegateActions::none()); }

AgreementWinController& AppDelegate::agreementWinController() { return dialogs_->agreement; }
LoginWinController& AppDelegate::loginWinController() { return dialogs_->login; }
InitRestoreConfirmWinController& AppDelegate::initRestoreConfirmWinController() {
  return dialogs_->restoreOffer;
}
InitImportGuideWinController& AppDelegate::initImportGuideWinController() { return dialogs_->importGuide; }

void AppDelegate::applicationDidFinishLaunching() {
  KC_LOG(nullptr, "Tool Version : %s",
         qUtf8Printable(Bundle::mainBundle().infoString("CFBundleShortVersionString")));

  state_->firstContractCheck = true;
  state_->backupMode = 0;
  state_->syncMode = 0;
  state_->restoreMode = 0;
  state_->iconChangeFlag = false;
  state_->updateStatus = false;
  installServices();

  if (!UserDefaults::standardUserDefaults().boolForKey("agreementFlag") && !dialogs_->agreement.showDialog())
    return;

  Crypt::sharedInstance().loadWorkingKey(UserDefaults::standardUserDefaults());

  if (!dialogs_->setup.loginWithAuto(true)) return;

  if (launchedAsLoginItem_) {
    KC_LOG("", "keyAELaunchedAsLogInItem");
  } else {
    KC_LOG("", "not keyAELaunchedAsLogInItem");
    features_->newWindowMenuAction();
  }

  startTimers();
  features_->showStatusItem();
  if (launchedAsLoginItem_) features_->openWindowWithoutTray();
}

void AppDelegate::installServices() {
  ShellServices services;
  const std::shared_ptr<StatusDisplay> status = features_->statusDisplay();
  const std::weak_ptr<ShellFeatures> features = features_;
  services.sync.shell = std::make_shared<DelegateSyncHooks>(state_, status, [features] {
    // A transfer that failed for a lost connection shows offline now, not at the next check.
    Dispatch::mainAsync([features] {
      if (const std::shared_ptr<ShellFeatures> shell = features.lock()) shell->checkNetworkNow({});
    });
  });
  // A command refused offline has the connection checked at once: the service may be back, and a
  // command that waits for the answer goes on then.
  setOfflineRecheck([features](OnlineAnswer answered) {
    if (const std::shared_ptr<ShellFeatures> shell = features.lock())
      shell->checkNetworkNow(std::move(answered));
  });
  services.sync.statusWindow = features_->syncStatusWindow();
  services.sync.browser = features_->syncBrowserHooks();
  services.backupShell = std::make_shared<DelegateBackupHooks>(state_, status, [features] {
    if (const std::shared_ptr<ShellFeatures> shell = features.lock()) shell->updateBackupDate();
  });
  services.backupBrowser = features_->backupBrowserHooks();
  services.storageSession = std::make_shared<StorageSessionEnding>();
  features_->setRunningWork(composeApplication(services));
  features_->setDelegateActions(actions_);
}

void AppDelegate::startTimers() {
  const BaseSettingMap settings = Server::sharedInstance().baseSettings();
  if (settings.value("file_sync") != "disable") features_->startTimer(ShellTimer::Sync);
  features_->startTimer(ShellTimer::NetworkCheck);
  features_->startTimer(ShellTimer::UpdateCheck);
  features_->startTimer(ShellTimer::DailyCheck);
  if (settings.value("configuration") != "disable") features_->startTimer(ShellTimer::Backup);
}

bool AppDelegate::terminate() {
  if (quitting_) return true;
  if (!applicationShouldTerminate()) return false;
  applicationWillTerminate();
  ProcessExit::exitProcess(0);
  return true;
}

void AppDelegate::quitWithoutQuestions() {
  if (quitting_) return;
  // The quit steps stop the timers and the watcher and cancel the sync first.
  BackupManager::sharedInstance().cancel();
  applicationWillTerminate();
  ProcessExit::exitProcess(0);
}

void AppDelegate::reopen() {
  if (!quitting_) features_->reopen();
}

void AppDelegate::setQuitStartHandler(std::function<void()> handler) { quitStart_ = std::move(handler); }

bool AppDelegate::applicationShouldTerminate() {
  return askToStopRunningWork(*features_->runningWork(), "syncTerminateConfirmMessage",
                              "backupTerminateConfirmMessage") != RunningWorkAnswer::Declined;
}

void AppDelegate::applicationWillTerminate() {
  quitting_ = true;
  if (quitStart_) quitStart_();
  stopStartingWork();
  features_->closeWindowsForQuit();
  features_->removeStatusItem();
  features_->stopSettingsRunsForQuit();
  waitForCancelledWork();
  logout();
  ThumbnailFileManager::sharedInstance().writeFile();
}

void AppDelegate::stopStartingWork() {
  if (startsStopped_) return;
  startsStopped_ = true;
  // The watcher and the ticks would start a sync while the account still counts as logged in,
  // and a run that reaches the backend after its logout fails for good.
  features_->stopTimers();
  SyncManager& sync = SyncManager::sharedInstance();
  sync.setStartsRefused(true);
  sync.cancel();
}

void AppDelegate::resumeStartingWork() {
  if (!startsStopped_ || quitting_) return;
  startsStopped_ = false;
  SyncManager::sharedInstance().setStartsRefused(false);
  features_->restartTimers();
}

void AppDelegate::waitForCancelledWork() {
  // A logout does not stop a settings run (a restore, a backup download, an import), so only the
  // quit waits for one.
  const std::shared_ptr<RunningWork> running = features_->runningWork();
  const auto busy = [this, &running] {
    return running->isAnyRunning({WorkKind::Sync, WorkKind::Backup}) ||
           (quitting_ && features_->settingsRunRunning());
  };
  const auto deadline = std::chrono::steady_clock::now() + kQuitWaitLimit;
  // The sync and the backup write their state as they end, a stopped restore puts back what it set
  // aside and starts again the programs it quit, and a stopped import removes its item folder; the
  // backend must still be logged in then, and what they post to the main thread must be able to
  // run. Both callers have closed the windows before they wait and log out after it, so the user's
  // input waits.
  while (busy() && std::chrono::steady_clock::now() < deadline) {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (busy()) KC_LOG("", "the sync, the backup or a settings run still runs after the wait");
}

void AppDelegate::logout() {
  if (const std::optional<Error> error = Storage::logout())
    KC_LOG("", "Failed:Storage::logout[%s]", qUtf8Printable(error->description));
  if (const std::optional<Error> error = Server::sharedInstance().logout())
    KC_LOG("", "Failed:Server::logout:[status=%ld]", long(error->code));
}

void AppDelegate::alertFatalError() { FatalAlert::showAndExit(); }

}  // namespace kc
