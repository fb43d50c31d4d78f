// One settings restore-and-import run: the items of one backup run's route (KCRouteFile.h) are
// put back on this computer.
//
// Each item folder name listed in the route becomes a context (KCContext.h) of the member's
// setting type. Archived types (1 browser, 5 mail, 12 iTunes) are restored by a restore archiver
// (KCRestoreArchiver.h), importable ones (0 address book, 2 bookmarks, 8 Wi-Fi, 11 desktop) by an
// importer (KCImporter.h); the others are dropped, and so is what the caller did not allow (the
// type lists, and the browser and mailer types of items that belong to an application). The run
// quits the running browsers when a browser type is among the items (1 to 4) and the running
// mail programs when a mail type is (5 to 7), restores all archives first, then imports, starts
// what it quit again and finally brings this application to the front (activateApplication).
// Whatever happened, the very last thing a started run does is to call its end callback (runEnded).
// Each item's outcome is recorded in its context by its worker; a failed item does not stop the
// run. A bookmark item of a browser whose data folder the run has restored is not imported (the
// folder holds those bookmarks already; importing them would double each one): it counts as
// succeeded. After a run without any error, the older local safety backups are removed
// (LocalSafetyBackups.h).
//
// The run is one of KCWorker.h. The delegate hears, on the run's thread: didBegin once; a
// progress step each time a worker of a new setting type begins (process type 1 import, 3 archive
// restore; the iTunes restore sends none); the first error of the run only; didEnd once with one
// result row per context, the import items first, then the restore items, also after a failure
// or a stop. When no route is given the run reads "route.json" in its run's restore path
// (KCRun.h): no file there is settings error 2, a file
// that is not a JSON object its own error, and either is followed by 5 with nothing done. Route
// members that are not setting-type folder keys, and entries that are not one path component,
// are skipped with a log line.
//
// stop() reports settings error 6 and raises the abort flag of the controller's run: the worker at
// work is stopped (a restore archiver that is unpacking puts the earlier folder back), the items
// not begun are skipped, and the end steps run as usual. Item folders are found under the run's
// base path and device folder, and the importers share the run (and so its abort flag).
//
// Thread safety: start() returns at once; the run goes on the global queue and keeps the
// controller alive (it must be owned by a shared_ptr). Set the properties before start().
// stop() and running() may be called from any thread; the worker at work is reached under
// workerMutex_.
#pragma once

#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Error.h"
#include "backup/KCContext.h"
#include "backup/KCImporter.h"
#include "backup/KCResultRow.h"
#include "backup/KCRouteFile.h"
#include "backup/KCRun.h"
#include "backup/KCWorker.h"
#include "backup/KCZipArchiver.h"

namespace kc {

class KCRestoreArchiver;
class KCRestoreController;

// The name of the row of a list made by setErrorHandling() without types.
inline constexpr const char* kKCRestoreDownloadRowName = "リストアダウンロード";

// Every method is optional: the defaults do nothing. The delegate is not owned.
class KCRestoreControllerDelegate {
 public:
  virtual ~KCRestoreControllerDelegate() = default;
  virtual void didBeginRestoreController(KCRestoreController* controller) { (void)controller; }
  virtual void didEndRestoreController(KCRestoreController* controller, const KCResultRows& info) {
    (void)controller, (void)info;
  }
  // Process type 1 import, 3 archive restore.
  virtual void restoreController(KCRestoreController* controller, float reportProgress, qint64 current,
                                 qint64 total, int processType) {
    (void)controller, (void)reportProgress, (void)current, (void)total, (void)processType;
  }
  virtual void restoreController(KCRestoreController* controller, const Error& reportError) {
    (void)controller, (void)reportError;
  }
};

class KCRestoreController : public KCWorker,
                            public KCImporterDelegate,
                            public KCZipArchiverDelegate,
                            public std::enable_shared_from_this<KCRestoreController> {
 public:
  static constexpr int kProcessTypeImport = 1;
  static constexpr int kProcessTypeRestoreArchive = 3;

  // Every importable and archived type, the installed browsers and mail programs.
  explicit KCRestoreController(std::shared_ptr<KCRun> run);

  KCRestoreControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(KCRestoreControllerDelegate* delegate) { delegate_ = delegate; }
  KCSettingType currentSettingType() const { return currentSettingType_; }
  // The route to restore; unset: the run reads route.json in its run's restore path.
  const std::optional<KCRouteFile::Route>& routeJSONObject() const { return routeJSONObject_; }
  void setRouteJSONObject(const std::optional<KCRouteFile::Route>& route) { routeJSONObject_ = route; }
  const QList<int>& importSettingTypes() const { return importSettingTypes_; }
  void setImportSettingTypes(const QList<int>& types) { importSettingTypes_ = types; }
  const QList<int>& restoreSettingTypes() const { return restoreSettingTypes_; }
  void setRestoreSettingTypes(const QList<int>& types) { restoreSettingTypes_ = types; }
  const QList<int>& enabledBrowserTypes() const { return enabledBrowserTypes_; }
  void setEnabledBrowserTypes(const QList<int>& types) { enabledBrowserTypes_ = types; }
  const QList<int>& enabledMailerTypes() const { return enabledMailerTypes_; }
  void setEnabledMailerTypes(const QList<int>& types) { enabledMailerTypes_ = types; }
  // Brings this application to the front at the end of a run; called on the run's thread. The
  // shell sets it; empty does nothing.
  void setActivateApplication(std::function<void()> activate) { activateApplication_ = std::move(activate); }
  // Called last on the run's thread once a run that start() began has ended, on every path (after
  // didEnd, the end steps and activateApplication): what waits for the run waits for this. Empty
  // does nothing.
  void setRunEnded(std::function<void()> ended) { runEnded_ = std::move(ended); }

  // Starts the run on the global queue; see above.
  void start();
  // Aborts the run; see above.
  void stop();
  // Reports a result list without running anything: one context per type (or one of no type,
  // named kKCRestoreDownloadRowName, when `types` is nullopt), each succeeded or failed by
  // `isSuccess` with `text` as its error text, handed to didEnd. No begin, progress or error.
  void setErrorHandling(const QString& text, bool isSuccess, const std::optional<QList<int>>& types);

  // KCImporterDelegate.
  void didBeginImporter(KCImporter* importer) override;
  void didEndImporter(KCImporter* importer) override;
  void importer(KCImporter* importer, const Error& reportError) override;
  // KCZipArchiverDelegate.
  void didBeginArchiver(KCZipArchiver* archiver) override;
  void didEndArchiver(KCZipArchiver* archiver) override;
  void archiver(KCZipArchiver* archiver, float reportProgress, qint64 current, qint64 total,
                const QString& file) override;
  void archiver(KCZipArchiver* archiver, const Error& reportError) override;

 private:
  void run();
  bool loadRestoreJSONObject();
  bool bulkRestore();
  // Marks succeeded the bookmark items of the browsers whose folders bulkRestore() restored.
  void settleBookmarksOfRestoredBrowsers();
  bool bulkImport();
  // Runs one worker per context in order, until the abort flag is set; the worker's context,
  // with its outcome, replaces the listed one. Contexts already settled are passed over. False
  // when aborted.
  template <typename Worker>
  bool runWorkers(QList<KCContext>& contexts, std::unique_ptr<Worker> (*make)(const KCContext&),
                  std::optional<Error> (Worker::*work)(), Worker* KCRestoreController::*slot);
  void handleDidEndRestoreController(const QList<KCContext>& contexts);
  void handleReportProgress(int processType);
  void deliverDidBegin() override;
  // The result rows of the run's contexts, the import items first.
  void deliverDidEnd() override;
  void deliverError(const Error& error) override;

  const std::shared_ptr<KCRun> run_;
  KCRestoreControllerDelegate* delegate_ = nullptr;
  std::atomic<KCSettingType> currentSettingType_ = 0;
  std::optional<KCRouteFile::Route> routeJSONObject_;
  QList<int> importSettingTypes_;
  QList<int> restoreSettingTypes_;
  QList<int> enabledBrowserTypes_;
  QList<int> enabledMailerTypes_;
  std::function<void()> activateApplication_;
  std::function<void()> runEnded_;

  // The run's state, used on its thread.
  QList<KCContext> importContexts_;
  QList<KCContext> restoreContexts_;
  quint64 current_ = 0;
  quint64 total_ = 0;
  KCSettingType previousSettingType_ = KCSettingTypeNone;

  std::mutex workerMutex_;
  KCImporter* importer_ = nullptr;                // guarded by workerMutex_: the importer at work
  KCRestoreArchiver* restoreArchiver_ = nullptr;  // guarded by workerMutex_: the archiver at work
};

}  // namespace kc
