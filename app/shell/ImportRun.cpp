/*
 * Carries out one settings import, with the dialogs and alerts on the main thread and the download
 * and importer on a worker. import() asks its questions, claims the in-import flag and gives
 * cycle_.run() the worker and stop handlers, which share one Pass. importWorker() leaves its
 * outcome in the Pass, while the importer's callbacks fill importErrorFlag_ and importFailure_.
 * Once cycle_.run() returns, import() combines these into at most one alert.
 */
#include "ImportRun.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>

#include "Alerts.h"
#include "AppLog.h"
#include "Bundle.h"
#include "FileManagerUtil.h"
#include "ModalRun.h"
#include "Paths.h"
#include "SettingsRunClaim.h"
#include "Storage.h"
#include "backup/BackupManager.h"
#include "backup/ImportItemFetch.h"
#include "backup/KCImporterFactory.h"
#include "core/KCConstants.h"

namespace kc {
namespace {

// A failure's alert: the message with the reason after it, or the message alone without one.
void showFailure(const QString& messageKey, const QString& reasonKey, const QString& reason) {
  if (reason.isEmpty()) {
    Alerts::show("errorDialogTitle", messageKey, "ok");
    return;
  }
  Alerts::current()->runModal({.titleKey = QStringLiteral("errorDialogTitle"),
                               .messageKey = reasonKey,
                               .defaultButtonKey = QStringLiteral("ok"),
                               .alternateButtonKey = {},
                               .otherButtonKey = {},
                               .messageArguments = {reason}});
}

// Whatever the worker left of the item folder: a partly downloaded one too.
void removeItemFolder(const QString& itemFolder) {
  // A folder that is already gone is no failure. One that cannot be removed is only logged and
  // does not alter the run's outcome.
  if (QFileInfo::exists(itemFolder) && !QDir(itemFolder).removeRecursively())
    KC_LOG("", "Failed:NSFileManager::removeItemAtPath:error:[%s]", qUtf8Printable(itemFolder));
}

}  // namespace

// Held by shared_ptr in import() and in both the work and stop handlers, so it lives as long as
// any of them. The mutex settles the race between stop() and begin(): whichever comes second sees
// what the first one did.
struct ImportRun::Pass {
  enum class Outcome { kNone, kDownloadFailed, kNoSpace, kImported };

  explicit Pass(std::shared_ptr<Storage> storage) : storage(std::move(storage)) {}

  // On the main thread when the run is cancelled (the application quits): the transfer ends and
  // the running importer stops; an importer not started yet never starts.
  void stop() {
    storage->cancel();
    std::lock_guard lock(mutex);
    stopped = true;
    // Called with the lock held, so end() has to wait and the worker cannot destroy the importer
    // during this call.
    if (importer) importer->stop();
  }
  bool isStopped() {
    std::lock_guard lock(mutex);
    return stopped;
  }
  // The importer about to run, stoppable from now on; false when a stop came first.
  bool begin(KCImporter* running) {
    std::lock_guard lock(mutex);
    if (stopped) return false;
    importer = running;
    return true;
  }
  // Must come before the importer is destroyed, or stop() could reach a dangling pointer.
  void end() {
    std::lock_guard lock(mutex);
    importer = nullptr;
  }

  const std::shared_ptr<Storage> storage;
  std::mutex mutex;
  bool stopped = false;            // guarded by mutex
  KCImporter* importer = nullptr;  // guarded by mutex
  // Written by the worker, read on the main thread after the worker's end; none for a stopped run.
  Outcome outcome = Outcome::kNone;
  // Filled for a stopped run too, but not shown then, as outcome stays kNone.
  QString downloadFailure;
};

// import() calls shared_from_this(), which needs an object owned by a shared_ptr. The private
// PassKey keeps other code from constructing one without it, while make_shared can still reach the
// public constructor.
std::shared_ptr<ImportRun> ImportRun::make(std::shared_ptr<DelegateState> state,
                                           std::shared_ptr<StatusDisplay> status) {
  return std::make_shared<ImportRun>(PassKey{}, std::move(state), std::move(status));
}

ImportRun::ImportRun(PassKey, std::shared_ptr<DelegateState> state, std::shared_ptr<StatusDisplay> status)
    : fileAccess_(std::move(state), std::move(status), QStringLiteral("importErrorBalloonMessage"),
                  QStringLiteral("importFinishBalloonMessage")) {}

void ImportRun::importButtonAction(const ImportRequest& request) { import(request); }

bool ImportRun::import(const ImportRequest& request) {
  // This importer only proves that the type has one and is dropped at once; the worker creates its
  // own.
  if (!KCImporterFactory::importerForSettingType(request.settingType)) {
    KC_LOG("", "Failed:import:[%d] has no importer", int(request.settingType));
    return false;
  }
  if (confirm_.showDialog() != 1) return false;
  BrowserTarget browser;
  if (request.settingType == KCSettingTypeBrowserBookmark) {
    if (select_.showDialog(ImportSelectWinController::installedBrowsers()) != 1) return false;
    browser = {select_.browserType(), select_.application()};
  }

  // Claimed after the dialogs, so the flag is not held while they wait for an answer.
  std::unique_ptr<SettingsRunClaim> importFlag = SettingsRunClaim::claim(&BackupManager::setInImportFlag);
  if (!importFlag) return false;

  // Reset only once the claim is held: a cancelled or refused call leaves the flags of the run
  // before it.
  processFinFlag_ = false;
  importErrorFlag_ = false;
  const std::shared_ptr<Storage> storage = Storage::storage();
  const QString itemFolder = Util::temporaryFile();
  if (!storage || itemFolder.isEmpty()) {
    KC_LOG("M-20000", "Failed:import:[%s] no storage object or no temporary folder",
           qUtf8Printable(request.itemPath));
    Alerts::show("errorDialogTitle", "downloadImportDataErrorMessage", "ok");
    importFlag.reset();
    return false;
  }
  const auto pass = std::make_shared<Pass>(storage);
  const bool ran = cycle_.run(
      {.name = QStringLiteral("import"),
       .shown = {.title = Bundle::mainBundle().localizedString(QStringLiteral("importProgressWindowTitle")),
                 .titleText = QString::fromUtf8(kDownloadingText),
                 .busy = true},
       .work =
           [self = shared_from_this(), pass, request, browser,
            itemFolder](const std::shared_ptr<ModalRun>& modal) {
             // self keeps this object alive for the worker, which uses its members and sets it as
             // the importer's delegate.
             self->importWorker(modal, pass, request, browser, itemFolder);
             // Before the worker's end, so that a quit that waits for the end leaves no item
             // folder behind.
             removeItemFolder(itemFolder);
           },
       .windowUp = [this] { startUpdateMenuItem(); },
       .stop = [pass] { pass->stop(); }});
  // Released by hand because the alerts below are modal: left to the end of the scope, the flag
  // would stay set until the user dismissed them.
  importFlag.reset();
  if (!ran) return false;
  processFinFlag_ = true;

  // kImported means only that the importer returned without a stop; importErrorFlag_ then
  // separates failure from success. A stopped run has kNone, matches no branch and shows nothing.
  if (pass->outcome == Pass::Outcome::kDownloadFailed) {
    showFailure("downloadImportDataErrorMessage", "downloadImportDataErrorReasonMessage",
                pass->downloadFailure);
  } else if (pass->outcome == Pass::Outcome::kNoSpace) {
    Alerts::show("errorDialogTitle", "localDiskOverErrorMessage", "ok");
  } else if (pass->outcome == Pass::Outcome::kImported && importErrorFlag_) {
    QString reason;
    {
      // Copied in its own scope so that the mutex is free again before the modal alert opens.
      std::lock_guard lock(failureMutex_);
      reason = importFailure_;
    }
    showFailure("importFailMessage", "importFailReasonMessage", reason);
  } else if (pass->outcome == Pass::Outcome::kImported) {
    Alerts::showInformation("confirmDialogTitle", "importSuccessMessage", "ok");
  }
  // Reached for every run that ran, stopped ones included, to end the file access state begun when
  // the window came up.
  finishUpdateMenuItem();
  return true;
}

// Runs on the worker thread. Its early returns need no cleanup, as the calling handler removes the
// item folder afterwards.
void ImportRun::importWorker(const std::shared_ptr<ModalRun>& modal, const std::shared_ptr<Pass>& pass,
                             const ImportRequest& request, const BrowserTarget& browser,
                             const QString& itemFolder) {
  const std::unique_ptr<KCImporter> importer =
      request.settingType == KCSettingTypeBrowserBookmark
          ? KCImporterFactory::browserImporterForSettingType(request.settingType, browser.type)
          : KCImporterFactory::importerForSettingType(request.settingType);
  // Only what the importer reads, and only once it fits.
  if (const std::optional<Error> failed =
          ImportItemFetch::fetch(*pass->storage, request.itemPath, itemFolder, importer->itemFiles(),
                                 ImportItemFetch::availableBytes(itemFolder))) {
    KC_LOG("M-20000",
           "Failed:Storage::downloadFromCloudPath:toLocalPath:modDate:fileSize:isDirectory:callback:[%s]",
           qUtf8Printable(failed->description));
    // The code has meaning only within its domain, so both must match before the failure counts as
    // lack of space.
    const bool noSpace = failed->domain == QLatin1String(ImportItemFetch::kErrorDomain) &&
                         failed->code == ImportItemFetch::kImportItemNoSpace;
    pass->downloadFailure = failed->description;
    // A cancelled transfer can also end as an error; leaving kNone keeps a quit from raising a
    // download alert.
    if (!pass->isStopped())
      pass->outcome = noSpace ? Pass::Outcome::kNoSpace : Pass::Outcome::kDownloadFailed;
    return;
  }
  if (!Paths::makeTreePrivate(itemFolder)) KC_LOG("", "Failed:setAttributes[%s]", qUtf8Printable(itemFolder));
  // Posted because the window's controller belongs to the main thread. The handler captures the
  // progress pointer itself, not this.
  modal->post([progress = cycle_.progress()] { progress->setTitleText(QString::fromUtf8(kImportingText)); });
  // Chrome or Chromium: the one chosen, whatever the item came from.
  if (!browser.application.isEmpty()) importer->context().setInfo({{kKCInfoKeyAppName, browser.application}});
  importer->setDelegate(this);
  importer->setBasePath(itemFolder);
  // A stop during the download's last moments is caught here: the importer is never started and
  // the outcome stays kNone.
  if (!pass->begin(importer.get())) return;
  importer->import();
  pass->end();
  // Asked again, since a stop may have cut import() short.
  if (!pass->isStopped()) pass->outcome = Pass::Outcome::kImported;
}

void ImportRun::didBeginImporter(KCImporter*) {
  importErrorFlag_ = false;
  std::lock_guard lock(failureMutex_);
  // import() resets the flag but not this text, so a reason from an earlier run is dropped here.
  importFailure_.clear();
}

void ImportRun::importer(KCImporter*, const Error& reportError) {
  KC_LOG("", "Failed:Import[%s]", qUtf8Printable(reportError.description));
  importErrorFlag_ = true;
  std::lock_guard lock(failureMutex_);
  // With reports "A" then "B", both are logged and the alert names "A". An empty description does
  // not take the place, so a later one can still fill it.
  if (importFailure_.isEmpty()) importFailure_ = reportError.description;
}

// Leaves importErrorFlag_ alone, so an error reported earlier still decides the alert.
void ImportRun::didEndImporter(KCImporter*) { KC_LOG("", "Succeed:Import"); }

}  // namespace kc
