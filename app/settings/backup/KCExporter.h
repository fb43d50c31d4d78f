// The export of one setting type of this computer into a settings item folder. A subclass per
// setting type (KCExporterFactory makes them) names the type, its attributes and, where there is
// one, the application in its context, and builds the export.json object from its adapter; this
// base runs the steps:
//
//   1. JSONObject() from the subclass (nullopt is an internal error, settings error 5);
//   2. the item folder {base}/{device}/import/{type key}/{item folder name} of the run (KCRun.h),
//      made with its parents when missing;
//   3. export.json in it: the object as indented UTF-8 JSON, written atomically (an existing file
//      is replaced whole);
//   4. backup(), the subclass's extra files (the desktop picture's backup.zip);
//   5. the report pages of the type (KCHTMLWriterFactory) next to export.json.
//
// export.json is {"<payload key>": payload, "version": "1.0"}; readers accept any layout and do
// not check the version. The export succeeds exactly when export.json was written: what backup()
// and the report writer do does not change that. On success the context is marked succeeded, with
// the subclass's resultNote() as its error text (empty unless there is a note); on failure it is
// marked failed with the error text "（バックアップ）" (the desktop exporter's is
// "（壁紙かスクリーンセーバー取得）"). Failures are settings errors (5 internal, also for any
// exception; 6 stopped) or the file system's errors; the first of a run reaches the delegate and
// is what exportItem() returns. The run is one of KCWorker.h: didBeginExporter, at most one error,
// didEndExporter, with running() true from before the first callback until after the last.
//
// stop() raises the abort flag of the exporter's run, shared by every worker of that run (the
// export run of a backup is stopped as a whole); it is acted on at the start of the export and
// inside the mail exporters' long scans (handleAbort()). An exporter that was given no run has
// one of its own: a manual run stamped when the exporter was made.
//
// Thread safety: exportItem() runs on the caller's thread, one run at a time per object, and the
// delegate hears it on that thread. stop(), aborted() and running() may be used from any thread.
#pragma once

#include <QString>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "Error.h"
#include "backup/KCContext.h"
#include "backup/KCExporterDelegate.h"
#include "backup/KCRun.h"
#include "backup/KCWorker.h"
#include "core/KCSettingType.h"

namespace kc {

class KCHTMLWriter;

inline constexpr const char* kKCExportFileName = "export.json";
inline constexpr const char* kKCExportVersion = "1.0";
inline constexpr const char* kKCExportVersionKey = "version";
// The error text of a failed item's context.
inline constexpr const char* kKCExporterErrorText = "（バックアップ）";

class KCExporter : public KCWorker {
 public:
  // A fresh context and run.
  KCExporter();

  KCContext& context() { return context_; }
  const KCContext& context() const { return context_; }
  KCExporterDelegate* delegate() const { return delegate_; }
  void setDelegate(KCExporterDelegate* delegate) { delegate_ = delegate; }
  // The item folder of the current or last run; empty before the folder is known.
  const QString& basePath() const { return basePath_; }

  // The run the item belongs to; its date and flag are stamped on the context.
  const std::shared_ptr<KCRun>& run() const { return run_; }
  void setRun(std::shared_ptr<KCRun> run);
  // The run's stop flag.
  bool aborted() const { return run_->aborted(); }

  // The whole export.json object; nullopt when there is nothing to export (the base).
  virtual std::optional<QVariantMap> JSONObject();
  // Adds the subclass's files once export.json is written; the base adds none. The result is
  // not used by the export.
  virtual bool backup();
  // The synchronous run; nothing exactly when export.json was written, else the run's error.
  std::optional<Error> exportItem();
  // The same on the global queue; returns at once. The object must outlive the run.
  void start();
  // Raises the run's stop flag; does not wait.
  void stop();

 protected:
  // With the stop flag raised: reports settings error 6 and throws KCException, which ends the
  // run as a failure. Returns when the flag is clear.
  void handleAbort();
  void handleReportProgress(qint64 current, qint64 total);

  // The report pages of the context's type for the object, in the folder; false without a writer.
  bool writeHTMLAtPath(const QString& path, const QVariantMap& json);
  // The type's report writer, set up by the subclass (the browser and mail exporters give it
  // their browser or mailer type); null for a type without one.
  virtual std::unique_ptr<KCHTMLWriter> htmlWriter();
  // Zips the file or folder into backup.zip of the item folder (replacing one that is there).
  bool archiveWithPath(const QString& path);
  // The error text a failed item's context gets.
  virtual QString failureText() const;
  // The text a succeeded item's context gets, saying what the item leaves out; the base gives none.
  virtual QString resultNote() const;

  // Sets what the item is: its setting type and attributes.
  void setItem(KCSettingType type, const KCAttributes& attributes);
  // Names the application the item comes from (an unknown version gives "").
  void setApplication(const QString& name, const std::optional<QString>& version);

  // {key: payload, "version": "1.0"}; throws KCException for a null or missing payload.
  static QVariantMap JSONObjectWithPayload(const char* key, const QVariant& payload);

 private:
  // Makes the item folder and writes export.json into it; false, with the error reported, on failure.
  bool writeExportFile(const QVariantMap& json);
  // The steps of a run: the object, export.json, the extra files and the report pages.
  bool writeItem();
  void recordOutcome(bool succeeded) override;
  void deliverDidBegin() override;
  void deliverDidEnd() override;
  void deliverError(const Error& error) override;

  KCContext context_;
  std::shared_ptr<KCRun> run_;
  KCExporterDelegate* delegate_ = nullptr;
  QString basePath_;
  // Held while handleAbort() reads the flag and reports.
  std::mutex abortMutex_;
};

}  // namespace kc
