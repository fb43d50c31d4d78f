/*
 * Runs one settings backup at a time: it claims the manager, checks and empties the local device
 * folder, chooses the setting types, starts a controller and cleans up. The controller reports
 * back through the delegate methods, and its end leads to the upload. mutex_ guards the state
 * shared with cancelling threads, while separate locks guard the hooks and inBackupFlag_.
 * errorFlg_ records how far the run came and selects the balloon, and backupErrorFlag_ records
 * that something failed. A run that was claimed must be released on every path, or no later one
 * could start.
 */
#include "backup/BackupManager.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <thread>

#include "Alerts.h"
#include "AppLog.h"
#include "BaseSettings.h"
#include "Bundle.h"
#include "Crypt.h"
#include "DateText.h"
#include "Dispatch.h"
#include "FileManagerUtil.h"
#include "Server.h"
#include "Storage.h"
#include "UserDefaults.h"
#include "Validator.h"
#include "adapters/KCApplication.h"
#include "adapters/KCDesktop.h"
#include "adapters/SettingServices.h"
#include "backup/BackupCloudEntries.h"
#include "backup/BackupUpload.h"
#include "backup/KCRouteFile.h"
#include "backup/LocalSafetyBackups.h"
#include "core/KCConstants.h"
#include "core/KCManager.h"

namespace kc {
namespace {

// A function-local static is built at first use, thread-safely, so it doesn't depend on the
// initialization order of other files.
RunningWorkSlot& installedRunningWork() {
  static RunningWorkSlot slot;
  return slot;
}

// Whether the name is that of one of the library's own folders beside the device folders: the
// desktop pictures a restore set, the safety backups. A device folder of that name would be
// emptied by the next run, and taken for a safety backup by their pruning.
bool namesOwnLibraryFolder(const QString& name) {
  return name == QFileInfo(KCDesktop::restoredPicturesPath()).fileName() ||
         LocalSafetyBackups::isFolderName(name);
}

std::mutex sharedMutex;
std::unique_ptr<BackupManager> sharedManager;  // guarded by sharedMutex

// Its restoreMode() of 0 lets updateMenuItem() run its full course, with each call doing nothing.
class NoShell : public BackupShellHooks {
 public:
  int restoreMode() override { return 0; }
  void setBackupMode(int) override {}
  void updateMenuTooltip() override {}
  void updateMenuIcon() override {}
  void menuItemNeedsDisplay() override {}
  void showDeskTopMessage(const QString&, const QString&, int) override {}
  void updateBackupDate() override {}
};

class NoBrowser : public BackupBrowserHooks {
 public:
  void showBackupRunning(bool) override {}
};

class NoCleanup : public BackupCleanupHooks {
 public:
  bool isCleanupRunning() override { return false; }
};

}  // namespace

std::shared_ptr<BackupShellHooks> BackupShellHooks::none() { return std::make_shared<NoShell>(); }
std::shared_ptr<BackupBrowserHooks> BackupBrowserHooks::none() { return std::make_shared<NoBrowser>(); }
std::shared_ptr<BackupCleanupHooks> BackupCleanupHooks::none() { return std::make_shared<NoCleanup>(); }

// The lock covers only creation and lookup; the reference is used after it is released.
BackupManager& BackupManager::sharedInstance() {
  std::lock_guard lock(sharedMutex);
  if (!sharedManager) sharedManager = std::make_unique<BackupManager>();
  return *sharedManager;
}

// Destroys the manager, so references obtained earlier from sharedInstance() must not be used
// afterwards. The next call there makes a new one.
void BackupManager::resetSharedInstance() {
  std::lock_guard lock(sharedMutex);
  sharedManager.reset();
}

BackupManager::BackupManager(BackupHooks hooks, Clock clock)
    : clock_(std::move(clock)), hooks_(std::move(hooks)) {}

void BackupManager::setRunningWork(std::shared_ptr<RunningWork> runningWork) {
  installedRunningWork().install(std::move(runningWork));
}

void BackupManager::setHooks(BackupHooks hooks) {
  std::lock_guard lock(hooksMutex_);
  hooks_ = std::move(hooks);
}

// Returns a copy, so a caller's hooks stay alive through its call even when setHooks() replaces
// them meanwhile.
BackupHooks BackupManager::hooks() const {
  std::lock_guard lock(hooksMutex_);
  return hooks_;
}

// Gives nullopt when no run took place, because another one or a cleanup is running. Otherwise it
// gives the run's results, also when the run failed or was cancelled; the error flag tells these
// apart from success.
std::optional<QList<BackupResult>> BackupManager::backupWithCallback(
    Callback callback, std::optional<QList<int>> exportSettingTypes,
    std::optional<QList<int>> backupSettingTypes, bool autoFlag, bool noUploadFlag,
    std::shared_ptr<BackupRunStop> stop) {
  {
    std::lock_guard lock(mutex_);
    // Tested and set under one lock, so that of two callers arriving together only one gets the
    // run.
    if (isRunning_) {
      // The caller learns that no backup of its own ran.
      backupErrorFlag_ = true;
      return std::nullopt;
    }
    isRunning_ = true;
    runToken_ = installedRunningWork().record()->hold(WorkKind::Backup);
    // A stop its caller asked for before now ends the run before any work (prepareAndRun()).
    cancelFlag_ = stop && stop->requested_;
    // From here cancelRun() with this same object reaches the run.
    runStop_ = std::move(stop);
  }
  backupErrorFlag_ = false;
  KC_LOG("", "[backup start]");
  errorFlg_ = kStateStarted;
  if (hooks().cleanup->isCleanupRunning()) {
    KC_LOG("", "Failed:Backup Break for Cleanup Running");
    backupErrorFlag_ = true;
    {
      // finishRun() isn't reached on this path, so the claim made above is given back here.
      std::lock_guard lock(mutex_);
      runStop_.reset();
      isRunning_ = false;
      runToken_.release();
    }
    std::lock_guard lock(backupLock_);
    inBackupFlag_ = false;
    return std::nullopt;
  }
  updateMenuItem();
  // Called without mutex_, since it may sleep and cancelling must stay possible meanwhile.
  const QDateTime startDate = uniqueStartDate();
  {
    std::lock_guard lock(mutex_);
    startDate_ = startDate;
    callback_ = std::move(callback);
    // From here the results are this run's, also when it stops before its items.
    resultList_.clear();
  }
  autoFlag_ = autoFlag;
  noUploadFlag_ = noUploadFlag;
  if (autoFlag) showBrowserIndicator(true);

  std::optional<BackupTypes> named;
  // One list given is enough to make this a named run; the other then counts as empty. With
  // neither, the types come from the settings.
  if (exportSettingTypes || backupSettingTypes)
    named = BackupTypes{backupSettingTypes.value_or(QList<int>()), exportSettingTypes.value_or(QList<int>())};
  if (!prepareAndRun(named)) backupErrorFlag_ = true;
  // Reached after failures too, since it alone releases the run from here on.
  return finishRun(autoFlag);
}

// Returns false in every case, so that prepareAndRun() can end with it directly.
bool BackupManager::stopBeforeItems(const QString& reason) {
  errorFlg_ = kStateStoppedEarly;
  // The user who asked for the run learns that it failed and why; the automatic and the restore's
  // safety runs have their own reports.
  if (!autoFlag_ && !noUploadFlag_) {
    std::lock_guard lock(mutex_);
    resultList_.append({localized("backupLocalStepName"), reason});
  }
  return false;
}

// Gives each run a start second of its own, because run folders are named by time stamps of whole
// seconds and two runs in one second would share a name.
QDateTime BackupManager::uniqueStartDate() {
  // A clock set back by more than this is not waited for.
  constexpr qint64 kLongestWaitSeconds = 2;
  QDateTime now = clock_();
  while (now.toSecsSinceEpoch() <= lastStartSecond_ &&
         lastStartSecond_ - now.toSecsSinceEpoch() < kLongestWaitSeconds) {
    // Sleeps just to the next full second: at 250 ms into the second it waits 750 ms. If the clock
    // was set back by 5 seconds, the difference is not below 2 and the loop isn't entered.
    const qint64 intoSecond = now.toMSecsSinceEpoch() - now.toSecsSinceEpoch() * 1000;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000 - intoSecond));
    now = clock_();
  }
  // Needs no lock, as only the caller that claimed the run gets here.
  lastStartSecond_ = now.toSecsSinceEpoch();
  return now;
}

// False means the run failed or was cancelled, and the caller sets the error flag. The checks of
// the device ID must stay ahead of the removal of the local folder, because the ID decides which
// folder is deleted.
bool BackupManager::prepareAndRun(const std::optional<BackupTypes>& named) {
  if (cancelFlag_) {
    KC_LOG("", "canceled");
    return false;
  }
  const QString deviceID = Crypt::sharedInstance().decrypt(
      UserDefaults::standardUserDefaults().objectForKey("deviceID").toByteArray());
  // It names a cloud folder and a local one: the cloud's name rule, and one path component.
  if (!KCRouteFile::isSinglePathComponent(deviceID) || Validator::validateFileName(deviceID) != 0) {
    KC_LOG("", "Failed:Backup no usable deviceID[%s]", qUtf8Printable(deviceID));
    return stopBeforeItems(localized("backupNoDeviceIdMessage"));
  }
  if (namesOwnLibraryFolder(deviceID)) {
    KC_LOG("", "Failed:Backup deviceID names a folder of the library[%s]", qUtf8Printable(deviceID));
    return stopBeforeItems(localized("backupDeviceIdTakenMessage").arg(deviceID));
  }
  {
    std::lock_guard lock(mutex_);
    deviceID_ = deviceID;
  }
  QDir localDevice(QDir(Util::kestrumCloudLibraryPath()).filePath(deviceID));
  const QFileInfo localDeviceInfo(localDevice.path());
  // Something else of the library (a file) under that name stays, and no run is made there.
  if (localDeviceInfo.exists() && !localDeviceInfo.isDir()) {
    KC_LOG("", "Failed:device folder is not a folder[%s]", qUtf8Printable(localDevice.path()));
    return stopBeforeItems(localized("backupFolderNotAFolderMessage").arg(localDevice.path()));
  }
  // QDir::exists() is true only for a directory. Removing it whole keeps files of an earlier run
  // from being taken for this one's.
  if (localDevice.exists() && !localDevice.removeRecursively()) {
    KC_LOG("", "Failed:NSFileManager::removeItemAtPath[%s]", qUtf8Printable(localDevice.path()));
    return stopBeforeItems(localized("backupFolderNotEmptiedMessage").arg(localDevice.path()));
  }

  BackupTypes types;
  QString iTunesItem;
  if (named) {
    // Named types are used as given, without the settings or the service check of
    // typesForBackup().
    types = *named;
  } else {
    const bool iTunesChosen = Server::sharedInstance().baseSettings().value("i_tunes") != "disable" &&
                              UserDefaults::standardUserDefaults().boolForKey("backupiTunes");
    if (iTunesChosen) {
      const std::optional<QString> found = findiTunesItem(deviceID);
      // No value means the cloud could not be asked, which ends the run. An empty string means
      // there is no earlier item, and the run goes on.
      if (!found) {
        errorFlg_ = kStateStoppedEarly;
        return false;
      }
      iTunesItem = *found;
    }
    types = typesForBackup(iTunesChosen);
  }
  updateMenuItem();
  errorFlg_ = kStateBackingUp;
  // Nothing chosen is a success with an empty result list, and no controller is started.
  if (types.backupSettingTypes.isEmpty() && types.exportSettingTypes.isEmpty()) return true;
  return startController(types, iTunesItem);
}

// A group is taken only when the server's settings don't disable it and the user chose it.
// Archived types are those backed up as files, exported ones those the controller exports; only
// the exported ones are checked for a service.
BackupTypes BackupManager::typesForBackup(bool iTunesAvailable) {
  const BaseSettingMap settings = Server::sharedInstance().baseSettings();
  const UserDefaults& defaults = UserDefaults::standardUserDefaults();
  // Only the exact text "disable" turns a group off; any other value leaves it on.
  const auto enabled = [&settings](const char* id) { return settings.value(id) != "disable"; };
  const auto chosen = [&defaults](const char* key) { return defaults.boolForKey(key); };
  BackupTypes types;
  // Contacts, Wi-Fi and PPPoE only where this computer has the service to read them from.
  const auto add = [&types](const QList<int>& archived, const QList<int>& exported) {
    types.backupSettingTypes << archived;
    for (int type : exported)
      if (settingTypeHasService(type)) types.exportSettingTypes << type;
  };
  if (KCApplication::thunderbirdInstalled()) {
    // Thunderbird keeps mail and contacts together: either choice takes both.
    if (enabled("e_mail") && enabled("contact_book") && (chosen("backupMail") || chosen("backupAddressbook")))
      add({KCSettingTypeMail},
          {KCSettingTypeMailAccount, KCSettingTypeMailSummary, KCSettingTypeAddressbook});
  } else {
    if (enabled("e_mail") && chosen("backupMail"))
      add({KCSettingTypeMail}, {KCSettingTypeMailAccount, KCSettingTypeMailSummary});
    if (enabled("contact_book") && chosen("backupAddressbook")) add({}, {KCSettingTypeAddressbook});
  }
  if (enabled("basic_settings") && chosen("backupBasic")) add({}, {KCSettingTypeDesktop});
  if (enabled("browser") && chosen("backupBrowser"))
    add({KCSettingTypeBrowser},
        {KCSettingTypeBrowserBookmark, KCSettingTypeBrowserCookie, KCSettingTypeBrowserHistory});
  if (enabled("network") && chosen("backupNetwork"))
    add({}, {KCSettingTypeNetworkWiFi, KCSettingTypeNetworkPPPoE});
  if (enabled("application_list") && chosen("backupApplication")) add({}, {KCSettingTypeSystemApplication});
  if (iTunesAvailable && enabled("i_tunes") && chosen("backupiTunes"))
    add({KCSettingTypeiTunes}, {KCSettingTypeiTunesBackup, KCSettingTypeiTunesPlaylist});
  return types;
}

// Looks up the newest dated iTunes item of the device, whose path is handed to the run as
// importiTunesPath.
std::optional<QString> BackupManager::findiTunesItem(const QString& deviceID) {
  const QString folder = "/Settings/" + deviceID + "/" + kKCImportDirectoryName + "/itunes";
  const std::shared_ptr<Storage> storage = Storage::storage();
  QList<CloudEntry> listing;
  if (storage) {
    storage->mkdir(folder, {});
    if (const auto error = storage->error()) {
      KC_LOG("M-70001", "Failed:Storage::mkdir[%s]", qUtf8Printable(error->description));
    } else {
      listing = storage->getList(folder);
      if (const auto listError = storage->error())
        KC_LOG("M-70001", "Failed:Storage::getList[%s]", qUtf8Printable(listError->description));
    }
  }
  // The error is that of the last call made, so this one test covers a failed mkdir as well as a
  // failed listing.
  if (!storage || storage->error()) {
    // A stop the user asked for ends quietly.
    if (!autoFlag_ && !cancelFlag_) {
      // Posted to the main queue, because a run need not be on the thread that may show windows.
      Dispatch::mainAsync([] {
        KC_LOG("", "%s", qUtf8Printable(localized("backupErrorMessageText")));
        Alerts::show("errorDialogTitle", "backupErrorMessageText", "ok");
      });
    }
    return std::nullopt;
  }
  const QList<DatedCloudEntry> items = datedFoldersNewestFirst(listing);
  return items.isEmpty() ? QString("") : items.first().entry.path;
}

bool BackupManager::startController(const BackupTypes& types, const QString& iTunesItem) {
  if (cancelFlag_) {
    KC_LOG("", "canceled");
    return false;
  }
  const std::shared_ptr<Storage> storage = Storage::storage();
  const QDateTime startDate = this->startDate();
  // A run without upload is given a safety backup's folder name in place of the device ID, so its
  // files land beside the device folder and not in it.
  const auto run = std::make_shared<KCRun>(KCRun::Settings{
      .processDate = startDate,
      .autoFlag = autoFlag_,
      .deviceID = noUploadFlag_ ? LocalSafetyBackups::folderName(startDate) : deviceID(),
      .basePath = Util::kestrumCloudLibraryPath(),
      .importiTunesPath = iTunesItem,
  });
  const auto controller = std::make_shared<KCBackupController>(run);
  // The delegate and both type lists are set before start(), since the controller reports back to
  // this object.
  controller->setDelegate(this);
  controller->setBackupSettingTypes(types.backupSettingTypes);
  controller->setExportSettingTypes(types.exportSettingTypes);
  {
    std::lock_guard lock(mutex_);
    uploadStorage_ = storage;
    backupController_ = controller;
    resultList_.clear();
    // Asked again under the lock that publishes the controller. A cancel that came earlier is seen
    // here, and one that comes later finds the controller and stops it; without this check a
    // cancel in between would be lost.
    if (cancelFlag_) {
      KC_LOG("", "canceled");
      return false;
    }
  }
  // The local reference keeps the controller alive should the upload step replace it.
  controller->start();
  return true;
}

// Releases the run in a fixed order: the results are copied first, because once isRunning_ is
// false another run may begin and clear the list.
QList<BackupResult> BackupManager::finishRun(bool autoFlag) {
  QList<BackupResult> results;
  {
    std::lock_guard lock(mutex_);
    results = resultList_;
    // Before the flags are cleared: from then on another run may begin, which this run's caller
    // must not reach.
    runStop_.reset();
  }
  if (autoFlag) showBrowserIndicator(false);
  {
    std::lock_guard lock(backupLock_);
    inBackupFlag_ = false;
  }
  {
    std::lock_guard lock(mutex_);
    isRunning_ = false;
    runToken_.release();
  }
  // Called after isRunning_ is cleared, so that it takes the branch with the closing balloons and
  // sets the backup mode to 0.
  updateMenuItem();
  return results;
}

void BackupManager::cancel() {
  std::unique_lock lock(mutex_);
  cancelLocked(lock);
}

// Marks the stop even when its run has not begun; backupWithCallback() reads the mark under the
// same mutex and ends that run before any work. When another run is active, it is left alone.
// `stop` must not be null.
void BackupManager::cancelRun(const std::shared_ptr<BackupRunStop>& stop) {
  std::unique_lock lock(mutex_);
  stop->requested_ = true;
  if (runStop_ == stop) cancelLocked(lock);
}

// Expects mutex_ to be held through `lock`. A second request returns at once, so the controller
// and storage are told to stop once per run.
void BackupManager::cancelLocked(std::unique_lock<std::mutex>& lock) {
  if (cancelFlag_) return;
  cancelFlag_ = true;
  const std::shared_ptr<KCBackupController> controller = backupController_;
  const std::shared_ptr<Storage> storage = uploadStorage_;
  // Released before the calls below, because delegate methods such as setResultSet() take mutex_
  // too and would block if a stop led to them or waited for them.
  lock.unlock();
  if (controller) controller->stop();
  if (storage) storage->cancel();
}

// Brings the status item in line with the run's state and picks a balloon from errorFlg_; what it
// shows therefore depends on the state being set before the call.
void BackupManager::updateMenuItem() {
  const std::shared_ptr<BackupShellHooks> shell = hooks().shell;
  if (shell->restoreMode() == 1) return;
  // A cancelled run shows as not running at once, though it may still be winding down.
  shell->setBackupMode(!cancelFlag_ && isRunning_ ? 1 : 0);
  shell->updateMenuTooltip();
  shell->updateMenuIcon();
  if (cancelFlag_) {
    // no balloon
  } else if (isRunning_) {
    switch (errorFlg_) {
      case kStateBackingUp:
        showBalloon("backupLocalFinishBalloonMessage", 0);
        break;
      case kStateStoppedEarly:
        showBalloon("backupLocalErrorBalloonMessage", 0);
        break;
      default:
        showBalloon("backupLocalStartBalloonMessage", 10);
        break;
    }
  } else {
    // A run that stopped before its items ends with the error balloon, not as finished.
    const int state = errorFlg_;
    showBalloon(state == kStateUploadFailed   ? "backupUploadErrorBalloonMessage"
                : state == kStateStoppedEarly ? "backupLocalErrorBalloonMessage"
                                              : "backupUploadFinishBalloonMessage",
                0);
  }
  shell->menuItemNeedsDisplay();
}

void BackupManager::showBalloon(const QString& messageKey, int timeoutSeconds) {
  hooks().shell->showDeskTopMessage(localized("appTitleTooltipMessage"), localized(messageKey),
                                    timeoutSeconds);
}

void BackupManager::showBrowserIndicator(bool running) {
  const std::shared_ptr<BackupBrowserHooks> browser = hooks().browser;
  // The hook is captured by value, so it lives until the main queue gets to it, even if the hooks
  // are replaced before.
  Dispatch::mainAsync([browser, running] { browser->showBackupRunning(running); });
}

void BackupManager::didBeginBackupController(KCBackupController*) { KC_LOG("", "KCBackupController begin."); }

// The upload takes place inside this call, so the controller's end notice returns only when the
// upload is over.
void BackupManager::didEndBackupController(KCBackupController* controller, const KCResultRows& info) {
  // Without its local run folder the run is not whole: it fails, and nothing is uploaded.
  if (!QFileInfo(QDir(controller->run()->restorePath()).filePath(kKCRouteFileName)).isFile())
    backupErrorFlag_ = true;
  if (BackupUpload(*this, controller->run(), info).run()) {
    errorFlg_ = kStateUploaded;
  } else {
    errorFlg_ = kStateUploadFailed;
    updateMenuItem();
  }
}

void BackupManager::backupController(KCBackupController*, float, qint64 current, qint64 total, int) {
  // Works on a copy taken under the lock and calls it without the lock, so the callback may use
  // the manager's own getters. An empty callback is skipped.
  if (const Callback progress = callback())
    progress(localized("backupProgressTextMessage").arg(current).arg(total));
}

// Only records the failure; nothing here stops the run, so its other items can still go on.
void BackupManager::backupController(KCBackupController*, const Error& reportError) {
  KC_LOG("", "%s", qUtf8Printable(reportError.description));
  backupErrorFlag_ = true;
}

void BackupManager::setResultSet(const KCResultRows& rows) {
  {
    std::lock_guard lock(mutex_);
    for (const KCResultRow& row : rows) {
      // The iTunes item carries on an earlier one under a new name; only its failure is shown.
      if (row.context.description() == "itunes : iTunes" && row.context.resultType() != KCResultTypeFailure)
        continue;
      const QString appName = row.context.appName();
      // A row "Mail" of the application "Thunderbird" is listed as "Mail(Thunderbird)"; without an
      // application the name stands alone.
      resultList_.append(
          {appName.isEmpty() ? row.name : QString("%1(%2)").arg(row.name, appName), row.result});
    }
  }
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  // Comes after the locked block, since startDate() locks mutex_ itself and a std::mutex can't be
  // locked twice by one thread. The date kept is the run's start, not its end.
  defaults.setObject(startDate(), autoFlag_ ? "lastAutoBackupDate" : "lastManualBackupDate");
  defaults.synchronize();
  hooks().shell->updateBackupDate();
}

QDateTime BackupManager::startDate() const {
  std::lock_guard lock(mutex_);
  return startDate_;
}

BackupManager::Callback BackupManager::callback() const {
  std::lock_guard lock(mutex_);
  return callback_;
}

QString BackupManager::deviceID() const {
  std::lock_guard lock(mutex_);
  return deviceID_;
}

// Returns a share in the ownership, so the controller stays valid for the caller even after
// setBackupController() replaces it.
std::shared_ptr<KCBackupController> BackupManager::backupController() const {
  std::lock_guard lock(mutex_);
  return backupController_;
}

void BackupManager::setBackupController(std::shared_ptr<KCBackupController> controller) {
  std::lock_guard lock(mutex_);
  backupController_ = std::move(controller);
}

std::shared_ptr<Storage> BackupManager::uploadStorage() const {
  std::lock_guard lock(mutex_);
  return uploadStorage_;
}

// A copy taken under the lock, which later changes by the run don't touch.
QList<BackupResult> BackupManager::resultList() const {
  std::lock_guard lock(mutex_);
  return resultList_;
}

}  // namespace kc
