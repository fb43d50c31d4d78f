/*
 * Turns a route of item names into two lists of contexts, archives to restore and items to import,
 * and runs workers over them one at a time. start() queues run(), which loads the route, quits the
 * programs concerned, sends both lists through runWorkers() and starts the programs again. Workers
 * call back into the delegate methods here, which pass on errors and progress, while outcomes are
 * written into the lists from which the result rows are built. The lists and counters belong to
 * the run's thread; stop() reaches the worker at work through a pointer guarded by workerMutex_.
 */
#include "backup/KCRestoreController.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>

#include "AppLog.h"
#include "Dispatch.h"
#include "adapters/KCApplication.h"
#include "adapters/KCApplicationManager.h"
#include "adapters/KCObjectExtensions.h"
#include "backup/KCImporterFactory.h"
#include "backup/KCRestoreArchiver.h"
#include "backup/KCRestoreArchiverFactory.h"
#include "backup/LocalSafetyBackups.h"
#include "core/KCConstants.h"
#include "core/KCError.h"
#include "core/KCManager.h"

namespace kc {
namespace {

Error kcError(int code) { return KCExtensions::errorWithKCErrorCode(code); }

// Whether the item may run: its application, when it belongs to one, is among the enabled ones.
bool applicationEnabled(const KCContext& context, const QList<int>& browsers, const QList<int>& mailers) {
  // A type of -1 means the item has no such application, so that half passes. Browser type 2 with
  // mailer type -1 passes only if `browsers` contains 2.
  return (context.browserType() == -1 || browsers.contains(context.browserType())) &&
         (context.mailerType() == -1 || mailers.contains(context.mailerType()));
}

}  // namespace

KCRestoreController::KCRestoreController(std::shared_ptr<KCRun> run)
    : run_(std::move(run)),
      importSettingTypes_(KCManager::importableSettingTypes()),
      restoreSettingTypes_(KCManager::backupSettingTypes()),
      enabledBrowserTypes_(KCApplication::installedBrowserTypes()),
      enabledMailerTypes_(KCApplication::installedMailTypes()) {}

void KCRestoreController::start() {
  setRunning(true);
  current_ = 0;
  previousSettingType_ = KCSettingTypeNone;
  // The captured shared_ptr keeps the controller alive until run() returns, even if the caller
  // drops its own.
  Dispatch::async([self = shared_from_this()] { self->run(); });
}

void KCRestoreController::run() {
  // Declared first so that it is destroyed last: the callback fires after every other step and on
  // every way out.
  const auto ended = qScopeGuard([this] {
    if (runEnded_) runEnded_();
  });
  KCApplicationManager applications;
  // Both flags live outside the body because the relaunch below needs them. They stay false when
  // loading fails, so nothing is started that was not quit here.
  bool browsersQuit = false;
  bool mailersQuit = false;
  perform([&] {
    if (!loadRestoreJSONObject()) {
      handleReportError(kcError(KCErrorInternal));
      return false;
    }
    QList<int> types;
    for (const QList<KCContext>* contexts : {&importContexts_, &restoreContexts_})
      for (const KCContext& context : *contexts) types << context.settingType();
    browsersQuit = KCManager::containsBrowserSettingTypes(types);
    mailersQuit = KCManager::containsMailerSettingTypes(types);
    if (browsersQuit) applications.terminateBrowsers();
    if (mailersQuit) applications.terminateMailers();
    // The order matters: settling reads the outcomes the restore left in restoreContexts_, and the
    // import passes over what was settled. The returned values can be dropped, since after an
    // abort bulkImport() sees the flag itself.
    bulkRestore();
    settleBookmarksOfRestoredBrowsers();
    bulkImport();
    return !error().has_value();
  });
  // After any error, an abort included, the older safety backups are kept.
  if (!error()) LocalSafetyBackups::removeAllButNewest();
  if (browsersQuit) applications.launchBrowsers();
  if (mailersQuit) applications.launchMailers();
  if (activateApplication_) activateApplication_();
}

void KCRestoreController::stop() {
  // Reported before the flag is raised, so that error 6 comes ahead of any error the interrupted
  // worker reports; only the first one reaches the delegate.
  handleReportError(kcError(KCErrorAborted));
  run_->abort();
  setRunning(false);
  // Holding the lock during the calls keeps the worker alive, because runWorkers() must take it to
  // clear the slot before destroying the worker.
  std::lock_guard lock(workerMutex_);
  if (importer_ && importer_->running()) importer_->stop();
  if (restoreArchiver_ && restoreArchiver_->running()) restoreArchiver_->stop();
}

void KCRestoreController::setErrorHandling(const QString& text, bool isSuccess,
                                           const std::optional<QList<int>>& types) {
  QList<KCContext> contexts;
  // No list gives one context of no type, an empty list gives no rows, and {2, 8} gives two.
  for (const int type : types.value_or(QList<int>{KCSettingTypeNone})) {
    KCContext context;
    context.setSettingType(type);
    if (isSuccess)
      context.succeed();
    else
      context.fail();
    context.setError(text);
    contexts << context;
  }
  handleDidEndRestoreController(contexts);
}

bool KCRestoreController::loadRestoreJSONObject() {
  // A route set by the caller wins, and route.json is then not looked at.
  std::optional<KCRouteFile::Route> route = routeJSONObject_;
  if (!route) {
    const QString path = QDir(run_->restorePath()).filePath(kKCRouteFileName);
    if (!QFileInfo::exists(path)) {
      handleReportError(kcError(KCErrorFileNotFound));
      return false;
    }
    Result<KCRouteFile::Route> read = KCRouteFile::read(path);
    if (!read) {
      handleReportError(*read.error());
      return false;
    }
    route = std::move(read).value();
  }
  importContexts_.clear();
  restoreContexts_.clear();
  for (auto it = route->cbegin(); it != route->cend(); ++it) {
    const auto found = KCManager::reversedSettingTypeDictionary().constFind(it.key());
    if (found == KCManager::reversedSettingTypeDictionary().cend()) {
      KC_LOG("", "skipped route member:%s", qUtf8Printable(it.key()));
      continue;
    }
    const int type = found.value();
    for (const QString& name : it.value()) {
      if (!KCRouteFile::isSinglePathComponent(name)) {
        KC_LOG("", "skipped route item:%s/%s", qUtf8Printable(it.key()), qUtf8Printable(name));
        continue;
      }
      KCContext context = KCContext::contextWithString(name);
      // The type comes from the route member's key, not from the entry's name.
      context.setSettingType(type);
      if (!applicationEnabled(context, enabledBrowserTypes_, enabledMailerTypes_)) continue;
      if (KCManager::isImportableSettingType(type)) {
        // A type missing from the caller's list is dropped silently: with importSettingTypes_ {0,
        // 2}, an item of type 8 gets no context and no result row.
        if (importSettingTypes_.contains(type)) importContexts_ << context;
      } else if (KCManager::isBackupSettingType(type)) {
        if (restoreSettingTypes_.contains(type)) restoreContexts_ << context;
      }
    }
  }
  total_ = quint64(importContexts_.size() + restoreContexts_.size());
  return true;
}

template <typename Worker>
bool KCRestoreController::runWorkers(QList<KCContext>& contexts,
                                     std::unique_ptr<Worker> (*make)(const KCContext&),
                                     std::optional<Error> (Worker::*work)(),
                                     Worker* KCRestoreController::*slot) {
  for (KCContext& context : contexts) {
    // Contexts not reached keep KCResultTypeNone and still get a row at the end.
    if (run_->aborted()) return false;
    if (context.resultType() != KCResultTypeNone) continue;  // settled without a worker
    const std::unique_ptr<Worker> worker = make(context);
    if (!worker) continue;
    worker->setDelegate(this);
    worker->setRun(run_);
    worker->setBasePath(run_->importBasePath(context));
    {
      std::lock_guard lock(workerMutex_);
      this->*slot = worker.get();
    }
    ((*worker).*work)();
    {
      std::lock_guard lock(workerMutex_);
      // Cleared before the worker goes out of scope, so stop() cannot find a dangling pointer.
      this->*slot = nullptr;
    }
    // Writes the outcome back into the list through the reference; settling and the result rows
    // depend on it.
    context = worker->context();
  }
  return true;
}

bool KCRestoreController::bulkRestore() {
  return runWorkers(restoreContexts_, &KCRestoreArchiverFactory::archiverWithContext,
                    &KCRestoreArchiver::restore, &KCRestoreController::restoreArchiver_);
}

void KCRestoreController::settleBookmarksOfRestoredBrowsers() {
  for (KCContext& bookmarks : importContexts_) {
    if (bookmarks.settingType() != KCSettingTypeBrowserBookmark) continue;
    // Only a successful restore of the same browser counts. If the folder of browser type 3
    // failed, its bookmarks are still imported.
    const bool folderRestored = std::any_of(restoreContexts_.cbegin(), restoreContexts_.cend(),
                                            [&bookmarks](const KCContext& folder) {
                                              return folder.settingType() == KCSettingTypeBrowser &&
                                                     folder.browserType() == bookmarks.browserType() &&
                                                     folder.resultType() == KCResultTypeSuccess;
                                            });
    if (!folderRestored) continue;
    KC_LOG("", "bookmarks restored with the browser's folder:%s", qUtf8Printable(bookmarks.string()));
    bookmarks.succeed();
  }
}

bool KCRestoreController::bulkImport() {
  return runWorkers(importContexts_, &KCImporterFactory::importerWithContext, &KCImporter::import,
                    &KCRestoreController::importer_);
}

void KCRestoreController::didBeginImporter(KCImporter* importer) {
  KC_LOG("", "%s begin.", qUtf8Printable(KCExtensions::className(*importer)));
  currentSettingType_ = importer->context().settingType();
  handleReportProgress(kProcessTypeImport);
}

void KCRestoreController::didEndImporter(KCImporter* importer) {
  KC_LOG("", "%s end.", qUtf8Printable(KCExtensions::className(*importer)));
}

void KCRestoreController::importer(KCImporter*, const Error& reportError) { handleReportError(reportError); }

void KCRestoreController::didBeginArchiver(KCZipArchiver* archiver) {
  KC_LOG("", "%s begin.", qUtf8Printable(KCExtensions::className(*archiver)));
  // The cast holds because this controller makes itself the delegate only of KCRestoreArchiver
  // workers, in bulkRestore().
  currentSettingType_ = static_cast<KCRestoreArchiver*>(archiver)->context().settingType();
  handleReportProgress(kProcessTypeRestoreArchive);
}

void KCRestoreController::didEndArchiver(KCZipArchiver* archiver) {
  KC_LOG("", "%s end.", qUtf8Printable(KCExtensions::className(*archiver)));
}

void KCRestoreController::archiver(KCZipArchiver*, float, qint64, qint64, const QString& file) {
  KC_LOG("", "%s", qUtf8Printable(file));
}

void KCRestoreController::archiver(KCZipArchiver*, const Error& reportError) {
  // Reporting does not end the loop in runWorkers(); the next item still gets its turn.
  handleReportError(reportError);
}

void KCRestoreController::deliverDidBegin() {
  if (delegate_) delegate_->didBeginRestoreController(this);
}

void KCRestoreController::deliverDidEnd() {
  handleDidEndRestoreController(importContexts_ + restoreContexts_);
}

void KCRestoreController::handleDidEndRestoreController(const QList<KCContext>& contexts) {
  KCResultRows rows;
  for (const KCContext& context : contexts) {
    const QString name = context.settingType() == KCSettingTypeNone
                             ? QString::fromUtf8(kKCRestoreDownloadRowName)
                             : KCManager::stringForSettingType(context.settingType());
    rows << KCResultRow{context, name,
                        KCManager::stringForResultType(context.resultType()) + context.errorString(),
                        context.settingType()};
  }
  if (delegate_) delegate_->didEndRestoreController(this, rows);
}

void KCRestoreController::handleReportProgress(int processType) {
  // Steps count changes of type, while total_ counts items. Two browser folders and one desktop
  // item give 1 of 3 (33.3 percent), nothing for the second folder, then 2 of 3. total_ is at
  // least 1 here, since a worker has begun.
  if (currentSettingType_ == previousSettingType_) return;
  ++current_;
  previousSettingType_ = currentSettingType_;
  const float percent = float(current_) / float(total_) * 100.0f;
  if (delegate_) delegate_->restoreController(this, percent, qint64(current_), qint64(total_), processType);
}

void KCRestoreController::deliverError(const Error& error) {
  if (delegate_) delegate_->restoreController(this, error);
}

}  // namespace kc
