// One settings backup run on the local disk. start() runs the backup archivers of the archive
// types (browser and mail data folders zipped whole, one item per installed application; the
// iTunes data staged against its cloud copy), then the exporters of the item types, collects
// every item folder they made, and writes the run folder {base}/{device}/restore/{run folder}/
// with its "route.json" (KCRouteFile.h) and the restore report "display.html". The folders and
// the time stamp are those of the run value the controller is given (KCRun.h), which it hands to
// every worker, so the run folder and all its items carry the same one.
//
// The run is one of KCWorker.h. The delegate hears, on the running thread: didBegin once; a
// progress step each time a worker of a new setting type begins (several applications of one
// type make one step); the first error of the run only, which start() also returns; didEnd once
// with one result row per finished worker, in finishing order, also after a failure or a stop. A
// worker's failure does not stop the run: it shows in its row. An exception inside the run
// becomes settings error 5 and ends it before the run folder is written; a type outside 0 to 14
// does so too.
//
// stop() reports settings error 6, raises the run's abort flag, stops the running worker and
// makes start() skip the types not begun; the run folder is still written for what was made. A
// controller serves one run.
//
// Thread safety: start() runs on the caller's thread and calls the workers and the delegate
// there. stop() and running() may be called from any thread; the running worker is reached
// under workerMutex_.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>

#include "Error.h"
#include "backup/KCContext.h"
#include "backup/KCExporterDelegate.h"
#include "backup/KCResultRow.h"
#include "backup/KCRouteFile.h"
#include "backup/KCRun.h"
#include "backup/KCWorker.h"
#include "backup/KCZipArchiver.h"

namespace kc {

class KCBackupArchiver;
class KCBackupController;
class KCExporter;

// Every method is optional: the defaults do nothing. The delegate is not owned.
class KCBackupControllerDelegate {
 public:
  virtual ~KCBackupControllerDelegate() = default;
  virtual void didBeginBackupController(KCBackupController* controller) { (void)controller; }
  virtual void didEndBackupController(KCBackupController* controller, const KCResultRows& info) {
    (void)controller, (void)info;
  }
  // Process type 0 export, 2 archive.
  virtual void backupController(KCBackupController* controller, float reportProgress, qint64 current,
                                qint64 total, int processType) {
    (void)controller, (void)reportProgress, (void)current, (void)total, (void)processType;
  }
  virtual void backupController(KCBackupController* controller, const Error& reportError) {
    (void)controller, (void)reportError;
  }
  // The rows after setErrorHandling() replaced them.
  virtual void setResultSet(const KCResultRows& rows) { (void)rows; }
};

class KCBackupController : public KCWorker, public KCExporterDelegate, public KCZipArchiverDelegate {
 public:
  static constexpr int kProcessTypeExport = 0;
  static constexpr int kProcessTypeArchive = 2;

  // Both type lists as KCManager's sets, force on.
  explicit KCBackupController(std::shared_ptr<KCRun> run);
  KCBackupController(const KCBackupController&) = delete;
  KCBackupController& operator=(const KCBackupController&) = delete;

  KCBackupControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(KCBackupControllerDelegate* delegate) { delegate_ = delegate; }
  const QList<int>& exportSettingTypes() const { return exportSettingTypes_; }
  void setExportSettingTypes(const QList<int>& types) { exportSettingTypes_ = types; }
  const QList<int>& backupSettingTypes() const { return backupSettingTypes_; }
  void setBackupSettingTypes(const QList<int>& types) { backupSettingTypes_ = types; }
  // Handed to every backup archiver: an existing archive is replaced.
  bool forceBackup() const { return forceBackup_; }
  void setForceBackup(bool force) { forceBackup_ = force; }

  const std::shared_ptr<KCRun>& run() const { return run_; }
  KCSettingType currentSettingType() const { return currentSettingType_; }
  // The route the run wrote; nullopt before, or when it could not be built.
  const std::optional<KCRouteFile::Route>& json() const { return json_; }

  // Runs the backup on the calling thread; nothing when no error was reported, else the first.
  std::optional<Error> start();
  // Aborts the run; see above.
  void stop();
  // Reports settings error 5 (the delegate hears it when it is the run's first error), then hands
  // the delegate the rows again with each result replaced by the failure title and the suffix.
  void setErrorHandling(const QString& suffix, const KCResultRows& rows);

  // KCExporterDelegate and KCZipArchiverDelegate: the workers the run starts report here; their
  // own progress is not passed on.
  void didBeginExporter(KCExporter* exporter) override;
  void didEndExporter(KCExporter* exporter) override;
  void exporter(KCExporter* exporter, const Error& reportError) override;
  void didBeginArchiver(KCZipArchiver* archiver) override;
  void didEndArchiver(KCZipArchiver* archiver) override;
  void archiver(KCZipArchiver* archiver, const Error& reportError) override;

 private:
  bool aborted() const;
  bool bulkBackup();
  void backupWithArchiver(KCBackupArchiver& archiver);
  bool bulkExport();
  // Runs the exporter, when the factory has one for the type.
  void exportWithExporter(std::unique_ptr<KCExporter> exporter);
  bool creteRestorePath(const QString& path);
  void writeRestoreFiles(const QString& path);
  void addImportPath(const QString& path, const KCContext& context);
  void handleReportProgress(int processType);
  void deliverDidBegin() override;
  // The result rows of the finished workers.
  void deliverDidEnd() override;
  void deliverError(const Error& error) override;

  const std::shared_ptr<KCRun> run_;
  quint64 current_ = 0;
  quint64 total_ = 0;
  QStringList importPaths_;
  QList<KCContext> contexts_;
  std::optional<KCRouteFile::Route> json_;
  KCSettingType currentSettingType_ = KCSettingTypeNone;
  KCSettingType previousSettringType_ = KCSettingTypeNone;
  KCBackupControllerDelegate* delegate_ = nullptr;
  QList<int> exportSettingTypes_;
  QList<int> backupSettingTypes_;
  bool forceBackup_ = true;

  std::mutex workerMutex_;
  // The worker now working, for stop(): at most one of them is set.
  KCZipArchiver* archiver_ = nullptr;  // guarded by workerMutex_
  KCExporter* exporter_ = nullptr;     // guarded by workerMutex_
  bool workerEnded_ = false;           // the working worker has sent its end callback
};

}  // namespace kc
