#include "ImportRun.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>

#include "Alerts.h"
#include "AppLog.h"
#include "Bundle.h"
#include "DelegateState.h"
#include "FileManagerUtil.h"
#include "ModalRun.h"
#include "StatusDisplay.h"
#include "Storage.h"
#include "backup/BackupManager.h"
#include "backup/KCImporterFactory.h"

namespace kc {
namespace {

QString localized(const char* key) { return Bundle::mainBundle().localizedString(QLatin1String(key)); }

}  // namespace

struct ImportRun::Pass {
  enum class Outcome { kNone, kDownloadFailed, kImported };

  explicit Pass(std::shared_ptr<Storage> storage) : storage(std::move(storage)) {}

  // On the main thread when the run is cancelled (the application quits): the transfer ends and
  // the running importer stops; an importer not started yet never starts.
  void stop() {
    storage->cancel();
    std::lock_guard lock(mutex);
    stopped = true;
    if (importer) importer->stop();
  }
  // The importer about to run, stoppable from now on; false when a stop came first.
  bool begin(KCImporter* running) {
    std::lock_guard lock(mutex);
    if (stopped) return false;
    importer = running;
    return true;
  }
  void end() {
    std::lock_guard lock(mutex);
    importer = nullptr;
  }

  const std::shared_ptr<Storage> storage;
  std::mutex mutex;
  bool stopped = false;            // guarded by mutex
  KCImporter* importer = nullptr;  // guarded by mutex
  // Written by the worker, read on the main thread after the worker's end.
  Outcome outcome = Outcome::kNone;
};

std::shared_ptr<ImportRun> ImportRun::make(std::shared_ptr<DelegateState> state,
                                           std::shared_ptr<StatusDisplay> status) {
  return std::make_shared<ImportRun>(PassKey{}, std::move(state), std::move(status));
}

ImportRun::ImportRun(PassKey, std::shared_ptr<DelegateState> state, std::shared_ptr<StatusDisplay> status)
    : state_(std::move(state)), status_(std::move(status)) {}

void ImportRun::importButtonAction(const ImportRequest& request) { import(request); }

bool ImportRun::import(const ImportRequest& request) {
  if (!KCImporterFactory::importerForSettingType(request.settingType)) {
    KC_LOG("", "Failed:import:[%d] has no importer", int(request.settingType));
    return false;
  }
  if (confirm_.showDialog() != 1) return false;
  int browserType = 0;
  if (request.settingType == KCSettingTypeBrowserBookmark) {
    if (select_.showDialog(ImportSelectWinController::installedBrowsers()) != 1) return false;
    browserType = select_.browserType();
  }

  BackupManager& backup = BackupManager::sharedInstance();
  {
    std::unique_lock lock(backup.backupLock());
    if (backup.inBackupFlag()) {
      lock.unlock();
      Alerts::show("confirmDialogTitle", "backupRunningConfirmMessage", "ok");
      return false;
    }
    backup.setInImportFlag(true);
  }
  const auto releaseImportFlag = [&backup] {
    std::lock_guard lock(backup.backupLock());
    backup.setInImportFlag(false);
  };

  processFinFlag_ = false;
  importErrorFlag_ = false;
  const std::shared_ptr<Storage> storage = Storage::storage();
  const QString itemFolder = Util::temporaryFile();
  progress_->prepare(localized("importProgressWindowTitle"), QString::fromUtf8(kDownloadingText));
  const std::shared_ptr<ModalRun> modal =
      storage && !itemFolder.isEmpty() ? ModalRun::open(progress_, QStringLiteral("import")) : nullptr;
  if (!modal) {
    releaseImportFlag();
    return false;
  }
  startUpdateMenuItem();

  const auto pass = std::make_shared<Pass>(storage);
  modal->runPhase([self = shared_from_this(), modal, pass, request, browserType,
                   itemFolder] { self->importWorker(modal, pass, request, browserType, itemFolder); },
                  [pass] { pass->stop(); });
  processFinFlag_ = true;
  modal->close();
  // Whatever the worker left: a partly downloaded folder too.
  if (QFileInfo::exists(itemFolder) && !QDir(itemFolder).removeRecursively())
    KC_LOG("", "Failed:NSFileManager::removeItemAtPath:error:[%s]", qUtf8Printable(itemFolder));
  releaseImportFlag();

  if (!modal->cancelRequested()) {
    if (pass->outcome == Pass::Outcome::kDownloadFailed)
      Alerts::show("errorDialogTitle", "downloadImportDataErrorMessage", "ok");
    else if (pass->outcome == Pass::Outcome::kImported)
      Alerts::show(importErrorFlag_ ? "errorDialogTitle" : "confirmDialogTitle",
                   importErrorFlag_ ? "importFailMessage" : "importSuccessMessage", "ok");
  }
  finishUpdateMenuItem();
  return true;
}

void ImportRun::importWorker(const std::shared_ptr<ModalRun>& modal, const std::shared_ptr<Pass>& pass,
                             const ImportRequest& request, int browserType, const QString& itemFolder) {
  pass->storage->downloadFromCloudPath(request.itemPath, itemFolder, QDateTime(), 0, true, {});
  if (pass->storage->error()) {
    KC_LOG("M-20000",
           "Failed:Storage::downloadFromCloudPath:toLocalPath:modDate:fileSize:isDirectory:callback:");
    pass->outcome = Pass::Outcome::kDownloadFailed;
    return;
  }
  modal->post([progress = progress_] { progress->setProgressText(QString::fromUtf8(kImportingText)); });
  const std::unique_ptr<KCImporter> importer =
      request.settingType == KCSettingTypeBrowserBookmark
          ? KCImporterFactory::browserImporterForSettingType(request.settingType, browserType)
          : KCImporterFactory::importerForSettingType(request.settingType);
  importer->setDelegate(this);
  importer->setBasePath(itemFolder);
  if (!pass->begin(importer.get())) return;
  importer->import();
  pass->end();
  pass->outcome = Pass::Outcome::kImported;
}

void ImportRun::startUpdateMenuItem() {
  isFileAccessFlag_ = true;
  updateMenuItem();
}

void ImportRun::finishUpdateMenuItem() {
  isFileAccessFlag_ = false;
  updateMenuItem();
}

void ImportRun::updateMenuItem() {
  state_->fileaccessMode = isFileAccessFlag_ ? 1 : 0;
  status_->updateMenuTooltip();
  status_->updateMenuIcon();
  if (isFileAccessFlag_) return;
  // The icon still animates when other work (a sync, a backup) goes on: the import's end is then
  // not the end of everything.
  status_->showDeskTopMessage(
      localized("appTitleTooltipMessage"),
      localized(state_->iconChangeFlag ? "importErrorBalloonMessage" : "importFinishBalloonMessage"), 0.0);
}

void ImportRun::didBeginImporter(KCImporter*) { importErrorFlag_ = false; }

void ImportRun::importer(KCImporter*, const Error& reportError) {
  KC_LOG("", "Failed:Import[%s]", qUtf8Printable(reportError.description));
  importErrorFlag_ = true;
}

void ImportRun::didEndImporter(KCImporter*) { KC_LOG("", "Succeed:Import"); }

}  // namespace kc
