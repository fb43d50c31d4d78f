/*
 * Drives one backup run: archivers first, then exporters, one worker at a time on the calling
 * thread, and last the route and the report built from what they left. Each worker gets the shared
 * run and this controller as its delegate, and its callbacks move the progress on and mark it as
 * ended. An ended worker's folder path and context are then collected; the paths feed the route
 * and the contexts become the result rows. A mutex guards the pointer to the current worker, so
 * that stop() can reach it from another thread.
 */
#include "backup/KCBackupController.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

#include "AppLog.h"
#include "Paths.h"
#include "adapters/KCApplication.h"
#include "adapters/KCObjectExtensions.h"
#include "backup/KCBackupArchiver.h"
#include "backup/KCBackupArchiverFactory.h"
#include "backup/KCExporter.h"
#include "backup/KCExporterFactory.h"
#include "backup/KCRestoreHTMLWriter.h"
#include "core/KCConstants.h"
#include "core/KCError.h"
#include "core/KCManager.h"

namespace kc {

KCBackupController::KCBackupController(std::shared_ptr<KCRun> run)
    : run_(std::move(run)),
      exportSettingTypes_(KCManager::exportSettingTypes()),
      backupSettingTypes_(KCManager::backupSettingTypes()) {}

bool KCBackupController::aborted() const { return run_->aborted(); }

std::optional<Error> KCBackupController::start() {
  current_ = 0;
  // Counts setting types, not items: browser and mail as backup types with no exports give 2,
  // however many browsers are installed.
  total_ = quint64(exportSettingTypes_.size() + backupSettingTypes_.size());
  return perform([this] {
    // Everything of the run goes below the device folder, closed to other users before the first
    // item is written there.
    const QString deviceFolder = QDir(run_->basePath()).filePath(run_->deviceID());
    // A failure here is logged and the run goes on; the workers then report their own errors if
    // they cannot write.
    if (!Paths::ensurePrivateDirectories(run_->basePath(), deviceFolder))
      KC_LOG("", "Failed:createDirectoryAtPath[%s]", qUtf8Printable(deviceFolder));
    bulkBackup();
    bulkExport();
    const QString restorePath = run_->restorePath();
    // Reached after a stop as well, because the results of the two bulk calls are not looked at.
    // This is how a stopped run still gets its route.
    if (creteRestorePath(restorePath)) writeRestoreFiles(restorePath);
    return !error().has_value();
  });
}

void KCBackupController::stop() {
  // Reported before the worker is stopped, so that the abort, and not an error the worker raises
  // while stopping, counts as the run's first error if there was none before.
  handleReportError(KCExtensions::errorWithKCErrorCode(KCErrorAborted));
  run_->abort();
  setRunning(false);
  // Held while the worker is told to stop. The running thread must take the same lock to clear the
  // pointer before the worker is destroyed, so the object stays alive during the call.
  std::lock_guard lock(workerMutex_);
  if (exporter_ && exporter_->running()) exporter_->stop();
  if (archiver_ && archiver_->running()) archiver_->stop();
}

void KCBackupController::setErrorHandling(const QString& suffix, const KCResultRows& rows) {
  handleReportError(KCExtensions::errorWithKCErrorCode(KCErrorInternal));
  // The new rows are completed in a separate list before the delegate is called, since the caller
  // may pass the delegate's own list, which setResultSet() can overwrite.
  KCResultRows failed;
  for (const KCResultRow& row : rows) {
    failed << KCResultRow{row.context, row.name, KCManager::stringForResultType(KCResultTypeFailure) + suffix,
                          row.settingType};
  }
  if (delegate_) delegate_->setResultSet(failed);
}

bool KCBackupController::bulkBackup() {
  for (const int type : backupSettingTypes_) {
    if (aborted()) return false;
    if (type == KCSettingTypeMail) {
      for (const int mailer : KCApplication::supportedMailerTypes()) {
        // An application that is not installed makes no worker and therefore no row, though its
        // type still counts in total_.
        if (KCApplication::mailerInstalledWithMailerType(mailer))
          backupWithArchiver(*KCBackupArchiverFactory::mailerArchiverForMailerTypes(mailer));
      }
    } else if (type == KCSettingTypeBrowser) {
      for (const int browser : KCApplication::supportedBrowserTypes()) {
        KCApplication::forEachInstallation(browser, [&] {
          // The temporary pointer owns the archiver until the full expression ends, which is after
          // backupWithArchiver() has cleared archiver_. A fresh archiver is made per installation.
          backupWithArchiver(*KCBackupArchiverFactory::browserArchiverForBrowserTypes(browser));
        });
      }
    } else if (const auto archiver = KCBackupArchiverFactory::archiverForSettingType(type)) {
      // A type for which the factory returns null is passed over without an error or a row.
      backupWithArchiver(*archiver);
    }
  }
  return true;
}

void KCBackupController::backupWithArchiver(KCBackupArchiver& archiver) {
  archiver.setRun(run_);
  archiver.setDelegate(this);
  archiver.setForceArchive(forceBackup_);
  {
    std::lock_guard lock(workerMutex_);
    archiver_ = &archiver;
    // Reset for each worker; didEndArchiver() sets it during backup(). Without the reset, a worker
    // that never sent its end callback would be collected on the strength of the one before.
    workerEnded_ = false;
  }
  // Runs without the lock: a delegate may call stop() from a callback on this very thread, and
  // std::mutex cannot be locked twice by one thread. The return value is not needed, as errors
  // arrive through archiver() and the outcome is read from the context.
  archiver.backup();
  {
    std::lock_guard lock(workerMutex_);
    archiver_ = nullptr;
  }
  // Collected once backup() has returned, so the context carries the item's result.
  if (workerEnded_) addImportPath(archiver.basePath(), archiver.context());
}

bool KCBackupController::bulkExport() {
  for (const int type : exportSettingTypes_) {
    if (aborted()) return false;
    if (type == KCSettingTypeBrowserBookmark || type == KCSettingTypeBrowserCookie ||
        type == KCSettingTypeBrowserHistory) {
      for (const int browser : KCApplication::supportedBrowserTypes()) {
        KCApplication::forEachInstallation(browser, [&] {
          exportWithExporter(KCExporterFactory::browserExporterForSettingType(type, browser));
        });
      }
    } else if (type == KCSettingTypeMailAccount || type == KCSettingTypeMailSummary) {
      for (const int mailer : {0, 1}) {
        if (KCApplication::mailerInstalledWithMailerType(mailer))
          exportWithExporter(KCExporterFactory::mailerExporterForSettingType(type, mailer));
      }
    } else {
      exportWithExporter(KCExporterFactory::exporterForSettingType(type));
    }
  }
  return true;
}

void KCBackupController::exportWithExporter(std::unique_ptr<KCExporter> exporter) {
  // Lets bulkExport() pass on whatever the factory returns, null included.
  if (!exporter) return;
  exporter->setRun(run_);
  exporter->setDelegate(this);
  {
    std::lock_guard lock(workerMutex_);
    exporter_ = exporter.get();
    workerEnded_ = false;
  }
  exporter->exportItem();
  {
    std::lock_guard lock(workerMutex_);
    exporter_ = nullptr;
  }
  // The exporter is still owned by this function here, so its path and context can be read after
  // the pointer for stop() has been cleared.
  if (workerEnded_) addImportPath(exporter->basePath(), exporter->context());
}

bool KCBackupController::creteRestorePath(const QString& path) {
  if (Paths::ensurePrivateDirectories(run_->basePath(), path)) return true;
  KC_LOG("", "Failed:createDirectoryAtPath[%s]", qUtf8Printable(path));
  return false;
}

void KCBackupController::writeRestoreFiles(const QString& path) {
  json_ = KCRouteFile::routeWithItemPaths(exportSettingTypes_, backupSettingTypes_, importPaths_);
  // Thrown before either file is written, and json_ stays empty. start() turns the exception into
  // a reported error.
  if (!json_) throw std::invalid_argument("a requested setting type has no folder key");
  KCRouteFile::write(*json_, QDir(path).filePath(kKCRouteFileName));
  QVariantMap object;
  for (auto it = json_->begin(); it != json_->end(); ++it) object.insert(it.key(), it.value());
  KCRestoreHTMLWriter writer;
  writer.setBasePath(path);
  writer.setProcessDate(run_->processDate());
  writer.setJSONObject(object);
  writer.write();
}

void KCBackupController::addImportPath(const QString& path, const KCContext& context) {
  if (!path.isEmpty()) {
    // Listed even if the folder does not exist, as can happen when a worker fails early; the
    // permissions below are set just for a folder that is there.
    importPaths_ << path;
    // Archives and copies are written with the umask's modes.
    if (QFileInfo::exists(path) &&
        !(Paths::ensurePrivateDirectories(run_->basePath(), path) && Paths::makeTreePrivate(path)))
      KC_LOG("", "Failed:setAttributes[%s]", qUtf8Printable(path));
  }
  // Added also when the path is empty, so a worker that failed before it had a folder still gets
  // its result row.
  contexts_ << context;
}

void KCBackupController::didBeginExporter(KCExporter* exporter) {
  KC_LOG("", "%s begin.", qUtf8Printable(KCExtensions::className(*exporter)));
  // Must be set before the progress call, which compares it with the previous type, and a delegate
  // may read it from the progress callback.
  currentSettingType_ = exporter->context().settingType();
  handleReportProgress(kProcessTypeExport);
}

void KCBackupController::didEndExporter(KCExporter* exporter) {
  KC_LOG("", "%s end.", qUtf8Printable(KCExtensions::className(*exporter)));
  KC_LOG("exporter.context", "%s", qUtf8Printable(exporter->context().description()));
  workerEnded_ = true;
}

void KCBackupController::exporter(KCExporter*, const Error& reportError) { handleReportError(reportError); }

void KCBackupController::didBeginArchiver(KCZipArchiver* archiver) {
  // The downcast holds because this controller makes itself the delegate in backupWithArchiver(),
  // which accepts nothing but a KCBackupArchiver.
  const auto* backupArchiver = static_cast<KCBackupArchiver*>(archiver);
  KC_LOG("", "%s begin.", qUtf8Printable(KCExtensions::className(*backupArchiver)));
  currentSettingType_ = backupArchiver->context().settingType();
  handleReportProgress(kProcessTypeArchive);
}

void KCBackupController::didEndArchiver(KCZipArchiver* archiver) {
  const auto* backupArchiver = static_cast<KCBackupArchiver*>(archiver);
  KC_LOG("", "%s end.", qUtf8Printable(KCExtensions::className(*backupArchiver)));
  workerEnded_ = true;
}

void KCBackupController::archiver(KCZipArchiver*, const Error& reportError) {
  handleReportError(reportError);
}

void KCBackupController::deliverDidBegin() {
  if (delegate_) delegate_->didBeginBackupController(this);
}

void KCBackupController::deliverDidEnd() {
  KCResultRows rows;
  for (const KCContext& context : contexts_) {
    // A failed item reads as the failure title followed directly by the context's error text, such
    // as "（バックアップ） ".
    QString result = KCManager::stringForResultType(context.resultType());
    if (!context.errorString().isEmpty()) result += context.errorString();
    rows << KCResultRow{context, KCManager::stringForSettingType(context.settingType()), result,
                        context.settingType()};
  }
  if (delegate_) delegate_->didEndBackupController(this, rows);
}

void KCBackupController::handleReportProgress(int processType) {
  // A second browser has the same type as the first and returns here, so it makes no step. With
  // three types the steps are 1/3, or 33.3333 percent, and 2/3, or 66.6667. total_ is not zero
  // here, because a worker begins only for a type in one of the lists.
  if (previousSettringType_ == currentSettingType_) return;
  ++current_;
  previousSettringType_ = currentSettingType_;
  const float percent = float(current_) / float(total_) * 100.0f;
  if (delegate_) delegate_->backupController(this, percent, qint64(current_), qint64(total_), processType);
}

void KCBackupController::deliverError(const Error& error) {
  if (delegate_) delegate_->backupController(this, error);
}

}  // namespace kc
