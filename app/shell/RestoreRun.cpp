/*
 * Carries out a settings restore or a backup download: the main thread asks the questions and
 * holds the progress window while a worker does the blocking steps. The worker and the main thread
 * share one Pass per run, whose mutex settles how a Stop or a quit falls between those steps.
 * Result rows arrive as tasks on the main thread, through didEndRestoreController whether a driver
 * ran or a failure was only recorded. The main thread shows them after the worker has ended, so a
 * worker must not return before its driver is done.
 */
#include "RestoreRun.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <condition_variable>
#include <mutex>

#include "Alerts.h"
#include "AppLog.h"
#include "Bundle.h"
#include "DateText.h"
#include "DelegateState.h"
#include "Dispatch.h"
#include "FileManagerUtil.h"
#include "ModalRun.h"
#include "Paths.h"
#include "SettingsFolders.h"
#include "SettingsRunClaim.h"
#include "Storage.h"
#include "StorageError.h"
#include "backup/BackupManager.h"
#include "backup/KCRun.h"
#include "core/KCManager.h"

namespace kc {
namespace {

// For the log: types 5 and 1 give "(5, 1)", an empty list "()".
QString typeList(const QList<int>& types) {
  QStringList numbers;
  for (const int type : types) numbers << QString::number(type);
  return QStringLiteral("(%1)").arg(numbers.join(QStringLiteral(", ")));
}

}  // namespace

// The meeting point of one run's two threads. The main thread calls stop() and quit(), the worker
// the safety backup marks, start() and waitForDriver(), and the driver's thread driverEnded(). A
// new run gets a new Pass, so a late Stop cannot reach the next run.
struct RestoreRun::Pass {
  explicit Pass(std::shared_ptr<Storage> storage) : storage(std::move(storage)) {}

  // The confirmed Stop, on the main thread: the transfers end with code 3072 and this run's
  // driver, if it has started, is stopped; a driver not started yet never is. Once per run.
  void stop() {
    // Copied under the lock and stopped after it: driverEnded() and isStopped(), which the
    // driver's handlers call, take the same mutex.
    std::shared_ptr<KCRestoreController> started;
    {
      std::lock_guard lock(mutex);
      if (stopped) return;
      stopped = true;
      started = driver;
    }
    storage->cancel();
    if (started) started->stop();
  }
  // The application quits, after stop(): the safety backup is cancelled too (a user's Stop lets
  // it finish) or, when it has not begun, never runs.
  void quit() {
    // The mutex orders this against beginSafetyBackup(): either `quitting` is set first and the
    // backup is refused, or the backup is already marked and gets cancelled.
    bool backupRuns = false;
    {
      std::lock_guard lock(mutex);
      quitting = true;
      backupRuns = inSafetyBackup;
    }
    if (backupRuns) BackupManager::sharedInstance().cancel();
  }
  // On the worker around the safety backup; false when the application quits.
  bool beginSafetyBackup() {
    std::lock_guard lock(mutex);
    // Looks at `quitting` and not at `stopped`: after a mere Stop the backup still runs, and a
    // later step ends the run.
    inSafetyBackup = !quitting;
    return inSafetyBackup;
  }
  void endSafetyBackup() {
    std::lock_guard lock(mutex);
    inSafetyBackup = false;
  }
  bool isStopped() {
    std::lock_guard lock(mutex);
    return stopped;
  }
  // Starts the driver unless a Stop came first; false then.
  bool start(const std::shared_ptr<KCRestoreController>& controller) {
    std::lock_guard lock(mutex);
    if (stopped) return false;
    driver = controller;
    // Started inside the lock, so a Stop comes either before, and the driver stays unstarted, or
    // after, and finds `driver` set and already started.
    controller->start();
    return true;
  }
  void driverEnded() {
    {
      std::lock_guard lock(mutex);
      driverDone = true;
    }
    ended.notify_all();
  }
  // Call it only after start() returned true, since nothing but the driver's end wakes it; a Stop
  // does not.
  void waitForDriver() {
    std::unique_lock lock(mutex);
    // The predicate covers a driver that ended before this wait began, and spurious wakeups.
    ended.wait(lock, [this] { return driverDone; });
  }

  // Set at construction and const, so the pointer is read without the mutex.
  const std::shared_ptr<Storage> storage;
  std::mutex mutex;
  std::condition_variable ended;
  bool stopped = false;                         // guarded by mutex
  bool quitting = false;                        // guarded by mutex
  bool inSafetyBackup = false;                  // guarded by mutex
  // The driver's handlers hold the Pass weakly in return; strong holds both ways would keep the
  // two alive for good.
  std::shared_ptr<KCRestoreController> driver;  // guarded by mutex
  bool driverDone = false;                      // guarded by mutex
};

std::shared_ptr<RestoreRun> RestoreRun::make(std::shared_ptr<DelegateState> state,
                                             std::shared_ptr<StatusDisplay> status,
                                             std::function<void()> activateApplication) {
  // A shared_ptr must own the object from the start: the actions call shared_from_this() and the
  // posted tasks weak_from_this().
  return std::make_shared<RestoreRun>(PassKey{}, std::move(state), std::move(status),
                                      std::move(activateApplication));
}

// state_ copies `state` and fileAccess_ moves it. Members are initialized in the order of their
// declaration, so state_ must stay declared before fileAccess_.
RestoreRun::RestoreRun(PassKey, std::shared_ptr<DelegateState> state, std::shared_ptr<StatusDisplay> status,
                       std::function<void()> activateApplication)
    : state_(state),
      activateApplication_(std::move(activateApplication)),
      fileAccess_(std::move(state), std::move(status), QStringLiteral("restoreErrorBalloonMessage"),
                  QStringLiteral("restoreFinishBalloonMessage")) {}

void RestoreRun::restoreButtonAction(const RestoreRequest& request) {
  state_->restoreMode = 1;
  // restore() finishes the file access itself when it returns true. A false return can come before
  // or after startUpdateMenuItem(), so this call may have no start before it.
  if (!restore(request)) finishUpdateMenuItem();
  state_->restoreMode = 0;
}

bool RestoreRun::restore(const RestoreRequest& request) {
  // The identifier names local folders of the run.
  if (!SettingsFolders::isDeviceFolderName(request.deviceID)) {
    KC_LOG("", "Failed:restore:[%s] is not a device folder name", qUtf8Printable(request.deviceID));
    return false;
  }
  // The questions come before the claim and the file access, so a "no" has nothing to undo and an
  // open dialog does not keep a settings backup waiting.
  if (confirm_.showDialog() != 1) return false;
  if (restoresMailAndAddressbookTogether(request.groups, request.thunderbirdInstalled) &&
      Alerts::show("confirmDialogTitle", "restoreDuplicateWarningMessageText", "yes", "no") !=
          Alerts::kDefaultButton)
    return false;
  startUpdateMenuItem();

  // Owned by the unique_ptr, so an early return below gives the claim back as well.
  std::unique_ptr<SettingsRunClaim> restoreFlag = SettingsRunClaim::claim(&BackupManager::setInRestoreFlag);
  if (!restoreFlag) return false;

  beginPass();
  const std::shared_ptr<Storage> storage = Storage::storage();
  if (!storage) {
    restoreFlag.reset();
    return false;
  }
  const auto pass = std::make_shared<Pass>(storage);
  // May be empty; restoreWorker then reports a failed download, and the removal below is skipped.
  const QString runFolder = Util::temporaryFile();
  const RestoreGroupTypes types = restoreGroupTypes(request.groups, request.thunderbirdInstalled);
  // The work holds `self` strongly, as the worker uses this object's members and hands it to the
  // driver as delegate.
  const bool ran = runUnderProgress(
      "restoreProgressWindowTitle", "restoreProgressTitleMessage", localized("backupProgressTextMessage2"),
      pass,
      [self = shared_from_this(), pass, request, types, runFolder](const std::shared_ptr<ModalRun>& modal) {
        self->restoreWorker(modal, pass, request, types, runFolder);
        // Whatever the run left, the downloads of a failed run too; before the worker's end, so
        // that a quit that waits for the end leaves no run folder behind.
        if (!runFolder.isEmpty() && QFileInfo::exists(runFolder) && !QDir(runFolder).removeRecursively())
          KC_LOG("", "Failed:NSFileManager::removeItemAtPath:error:[%s]", qUtf8Printable(runFolder));
      });
  // Given back here and not at the end of the scope, or the claim would last as long as the result
  // dialog is open.
  restoreFlag.reset();
  if (!ran) return false;
  finishUpdateMenuItem();
  showResultIfAny();
  return true;
}

// Runs on the worker, so it may block; the windows and the rows are reached only through posted
// tasks. Every step can end the run with a plain return, because the calling lambda removes the
// run folder afterwards.
void RestoreRun::restoreWorker(const std::shared_ptr<ModalRun>& modal, const std::shared_ptr<Pass>& pass,
                               const RestoreRequest& request, const RestoreGroupTypes& types,
                               const QString& runFolder) {
  BackupManager& backup = BackupManager::sharedInstance();
  // The application quits: no backup, no rows.
  if (!pass->beginSafetyBackup()) return;
  backup.backupWithCallback(
      [modal, progress = cycle_.progress()](const QString& text) {
        modal->post([progress, text] { progress->setProgressText(text); });
      },
      types.exportTypes, types.archiveTypes, false, true);
  pass->endSafetyBackup();
  // Nothing has been downloaded or overwritten yet, so a failed backup leaves the settings as they
  // were. With network alone checked the archive list is empty, and the failed rows are for 8 and
  // 9.
  if (backup.backupErrorFlag()) {
    KC_LOG("", "%s", qUtf8Printable(localized("restoreForBackupErrorMessage")));
    // Without archive types (the address book, basic, network) the export types are what failed:
    // the run never ends without a row.
    postRecordRows(QString::fromUtf8(kBackupFailureText), false,
                   types.archiveTypes.isEmpty() ? types.exportTypes : types.archiveTypes);
    return;
  }

  // An empty run folder is turned into an error before any path is built from it: QDir takes an
  // empty path as the current directory, and the items would land there.
  const std::optional<Error> failed =
      runFolder.isEmpty()
          ? std::optional<Error>(
                StorageError::errorWithType(0, StorageCode::kLocalFailure, "no temporary folder"))
          : downloadRoute(modal, *pass->storage, request, [&](const QString& key) {
              return QDir(runFolder).filePath(request.deviceID + QStringLiteral("/import/") + key);
            });
  if (failed) {
    // A Stop also arrives as an error but is not a failure, so it records nothing and no result
    // dialog opens. With mail alone checked and no Thunderbird, a real failure gives rows for 6
    // and 7.
    if (failed->code != StorageCode::kCancelled) {
      KC_LOG("", "%s", qUtf8Printable(localized("downloadRestoreDataErrorMessage")));
      postRecordRows(QString::fromUtf8(kDownloadFailureText), false, types.exportTypes);
    }
    return;
  }

  // Device and base folder must match the ones the download lambda above used,
  // <runFolder>/<deviceID>/import/<key>, or the driver would look elsewhere.
  const auto run =
      std::make_shared<KCRun>(KCRun::Settings{.deviceID = request.deviceID, .basePath = runFolder});
  const auto driver = std::make_shared<KCRestoreController>(run);
  // `this` has to outlive the driver's callbacks. The worker's `self` sees to that, since
  // waitForDriver() below returns only after the last of them.
  driver->setDelegate(this);
  driver->setRouteJSONObject(request.route);
  driver->setRestoreSettingTypes(types.restoreTypes);
  driver->setImportSettingTypes(types.importTypes);
  driver->setEnabledBrowserTypes({0, 1, 2});
  driver->setEnabledMailerTypes({0, 1});
  // A stopped run leaves the windows where the user has them.
  driver->setActivateApplication([weakPass = std::weak_ptr<Pass>(pass), activate = activateApplication_] {
    const std::shared_ptr<Pass> ending = weakPass.lock();
    if (activate && ending && !ending->isStopped()) activate();
  });
  // Called last on the driver's thread, after its end callback has posted the rows.
  driver->setRunEnded([weakPass = std::weak_ptr<Pass>(pass)] {
    if (const std::shared_ptr<Pass> ending = weakPass.lock()) ending->driverEnded();
  });
  KC_LOG("", "restoreSettingTypes:%s", qUtf8Printable(typeList(driver->restoreSettingTypes())));
  KC_LOG("", "importSettingTypes:%s", qUtf8Printable(typeList(driver->importSettingTypes())));
  // A Stop confirmed before this point restores nothing.
  if (!pass->start(driver)) return;
  // restoreController_ belongs to the main thread, hence the post. It comes after start(), so a
  // driver that was refused never shows up in restoreController().
  Dispatch::mainAsync([weak = weak_from_this(), driver] {
    if (const std::shared_ptr<RestoreRun> self = weak.lock()) self->restoreController_ = driver;
  });
  // Waits after a Stop too: once this returns, the caller deletes the folder the driver works on
  // and the claim is given back.
  pass->waitForDriver();
}

// Shared by both runs, which differ only in where folderOfKey puts a key. It stops at the first
// error and leaves the items already fetched in place for the caller to keep or remove.
std::optional<Error> RestoreRun::downloadRoute(
    const std::shared_ptr<ModalRun>& modal, Storage& storage, const RestoreRequest& request,
    const std::function<QString(const QString& key)>& folderOfKey) {
  const QString importFolder = SettingsFolders::importFolder(request.deviceID);
  const qsizetype keys = request.route.size();
  qsizetype position = 0;
  for (auto it = request.route.cbegin(); it != request.route.cend(); ++it) {
    // Counts keys, not items: all names under the third of four keys show "(3/4)".
    const QString text = QString::fromUtf8(kDownloadProgressFormat)
                             .arg(localized("downloadProcessTextMessage"))
                             .arg(++position)
                             .arg(keys);
    modal->post([progress = cycle_.progress(), text] { progress->setProgressText(text); });
    for (const QString& name : it.value()) {
      // The request carries only folder keys and one-component names; what is not is never fetched.
      if (!KCRouteFile::isSinglePathComponent(it.key()) || !KCRouteFile::isSinglePathComponent(name)) {
        KC_LOG("", "Failed:download:[%s/%s] is not an item folder", qUtf8Printable(it.key()),
               qUtf8Printable(name));
        continue;
      }
      const QString cloudPath = importFolder + u'/' + it.key() + u'/' + name;
      const QString localPath = QDir(folderOfKey(it.key())).filePath(name);
      KC_LOG("", "%s", qUtf8Printable(cloudPath));
      KC_LOG("", "%s", qUtf8Printable(localPath));
      // The items hold the user's settings: no other user may read them, in the downloads
      // folder neither.
      Paths::ensurePrivateDirectory(QFileInfo(localPath).path(), geteuid());
      storage.downloadFromCloudPath(cloudPath, localPath, QDateTime(), 0, true, {});
      // The outcome of each item is read from the storage object, where a Stop shows up as
      // kCancelled.
      if (const std::optional<Error> error = storage.error()) {
        KC_LOG("M-20010",
               "Failed:Storage::downloadFromCloudPath:toLocalPath:modDate:fileSize:isDirectory:callback:[%s]",
               qUtf8Printable(error->description));
        return error;
      }
      // Comes after the download, when the files exist. A failure here is logged and the item
      // still counts as fetched.
      if (!Paths::makeTreePrivate(localPath))
        KC_LOG("", "Failed:setAttributes[%s]", qUtf8Printable(localPath));
    }
  }
  return std::nullopt;
}

void RestoreRun::downloadButtonAction(const RestoreRequest& request) {
  if (!SettingsFolders::isDeviceFolderName(request.deviceID)) {
    KC_LOG("", "Failed:download:[%s] is not a device folder name", qUtf8Printable(request.deviceID));
    return;
  }
  if (Alerts::show("confirmDialogTitle", "downloadBackupConfirmMessageText", "yes", "no") !=
      Alerts::kDefaultButton)
    return;
  if (restoresMailAndAddressbookTogether(request.groups, request.thunderbirdInstalled) &&
      Alerts::show("confirmDialogTitle", "downloadDuplicateWarningMessageText", "yes", "no") !=
          Alerts::kDefaultButton)
    return;
  startUpdateMenuItem();
  beginPass();
  // Taken once, before the worker starts, so every item goes into the same stamped folder however
  // long the download lasts.
  const QString target = backupDownloadFolder(QDateTime::currentDateTime());
  const std::shared_ptr<Storage> storage = Storage::storage();
  // Without a storage object `pass` is null and `ran` false, so the storage->error() below is not
  // reached.
  const auto pass = storage ? std::make_shared<Pass>(storage) : nullptr;
  const bool ran =
      pass && runUnderProgress(
                  "restoreDownloadProgressWindowTitle", "restoreDownloadProgressTextMessage",
                  localized("downloadProcessTextMessage"), pass,
                  [self = shared_from_this(), pass, request, target](const std::shared_ptr<ModalRun>& modal) {
                    self->downloadWorker(modal, pass, request, target);
                  });
  // The worker has ended by now. A failure has posted its own row, and a Stop that cut a download
  // short left its code in error(), so neither gets the success row.
  if (ran && !storage->error()) recordRows(QString(), true, std::nullopt);
  finishUpdateMenuItem();
  showResultIfAny();
}

void RestoreRun::downloadWorker(const std::shared_ptr<ModalRun>& modal, const std::shared_ptr<Pass>& pass,
                                const RestoreRequest& request, const QString& target) {
  const std::optional<Error> failed = downloadRoute(
      modal, *pass->storage, request, [&](const QString& key) { return QDir(target).filePath(key); });
  if (failed && failed->code != StorageCode::kCancelled) {
    KC_LOG("", "%s", qUtf8Printable(localized("downloadRestoreDataErrorMessage")));
    postRecordRows(QString(), false, std::nullopt);
  }
}

QString RestoreRun::backupDownloadFolder(const QDateTime& now) {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
      .filePath(QStringLiteral("kestrumcloud_backup/") + Util::yyyymmddhhmmss(now));
}

// Old rows must go first: a stopped run records none, and showResultIfAny() would otherwise show
// those of the run before. It is called after the questions, so a cancelled action keeps the last
// results.
void RestoreRun::beginPass() {
  processFinFlag_ = false;
  restoreController_.reset();
  result_.setResultList({});
}

bool RestoreRun::runUnderProgress(const QString& titleKey, const QString& titleTextKey,
                                  const QString& progressText, const std::shared_ptr<Pass>& pass,
                                  std::function<void(const std::shared_ptr<ModalRun>&)> work) {
  const Bundle& bundle = Bundle::mainBundle();
  // Returns once the work has ended, which lets the callers show the rows next. The handlers own
  // the Pass, so a Stop cannot find it gone.
  if (!cycle_.run({.name = titleKey,
                   .shown = {.title = bundle.localizedString(titleKey),
                             .titleText = bundle.localizedString(titleTextKey),
                             .progressText = progressText,
                             .busy = true},
                   .work = std::move(work),
                   .stop = [pass] { pass->stop(); },
                   .quit = [pass] { pass->quit(); }}))
    return false;
  // The worker has ended, after any rows it recorded were stored.
  processFinFlag_ = true;
  return true;
}

void RestoreRun::postRecordRows(const QString& text, bool isSuccess, const std::optional<QList<int>>& types) {
  // The arguments are captured by value, as the worker's own may be gone when the task runs.
  Dispatch::mainAsync([weak = weak_from_this(), text, isSuccess, types] {
    if (const std::shared_ptr<RestoreRun> self = weak.lock()) self->recordRows(text, isSuccess, types);
  });
}

// This driver is not started. setErrorHandling() makes it report its end to the delegate, so
// recorded rows take the same way into the result as real ones; the delegate must therefore be set
// first.
void RestoreRun::recordRows(const QString& text, bool isSuccess, const std::optional<QList<int>>& types) {
  restoreController_ = std::make_shared<KCRestoreController>(std::make_shared<KCRun>());
  restoreController_->setDelegate(this);
  restoreController_->setErrorHandling(text, isSuccess, types);
}

void RestoreRun::showResultIfAny() {
  if (!result_.resultList().isEmpty()) result_.showDialog();
}

void RestoreRun::didBeginRestoreController(KCRestoreController*) {
  KC_LOG("", "%s begin.", "KCRestoreController");
}

void RestoreRun::didEndRestoreController(KCRestoreController*, const KCResultRows& info) {
  KC_LOG("", "%s end.", "KCRestoreController");
  QList<BackupResult> rows;
  for (const KCResultRow& row : info) {
    // The two-argument arg() fills both places at once, so a "%2" inside the name stays as it is.
    // Name "X" with application "Y" gives "X(Y)"; without an application it stays "X".
    const QString appName = row.context.appName();
    rows.append(
        {appName.isEmpty() ? row.name : QString::fromUtf8(kTypeWithApplicationFormat).arg(row.name, appName),
         row.result});
  }
  // On the main thread it must run at once: downloadButtonAction() records its success row and
  // then reads the list, and a posted task would come too late for that dialog.
  const auto store = [weak = weak_from_this(), rows] {
    if (const std::shared_ptr<RestoreRun> self = weak.lock()) {
      self->result_.setResultList(rows);
      self->processFinFlag_ = true;
    }
  };
  // Recorded failures end on the main thread, inside the task that recorded them.
  if (Dispatch::isMainThread())
    store();
  else
    Dispatch::mainAsync(store);
}

void RestoreRun::restoreController(KCRestoreController* controller, float, qint64 current, qint64 total,
                                   int) {
  // The text is built on the driver's thread, while the controller still stands at the reported
  // type; only the finished string goes to the main thread.
  const QString text = localized("restoreProgressTextMessage")
                           .arg(KCManager::stringForSettingType(controller->currentSettingType()))
                           .arg(current)
                           .arg(total);
  Dispatch::mainAsync([weak = weak_from_this(), text] {
    if (const std::shared_ptr<RestoreRun> self = weak.lock()) self->cycle_.progress()->setProgressText(text);
  });
}

// Logged only: the error changes no row here, as the rows come with the driver's end.
void RestoreRun::restoreController(KCRestoreController*, const Error& reportError) {
  KC_LOG("", "%s", qUtf8Printable(reportError.description));
}

}  // namespace kc
