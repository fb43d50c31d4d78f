// Applies one settings item to this computer: reads the item's "export.json" from a folder and
// hands its payload to the adapter of the setting type, which writes it into the address book, a
// browser's bookmarks, the Wi-Fi networks or the desktop. Importable are the types 0 (address
// book, KCAddressBookImporter), 2 (bookmarks, KCBrowserBookmarkImporter), 8 (Wi-Fi,
// KCNetworkWiFiImporter) and 11 (desktop, KCDesktopImporter); KCImporterFactory makes them.
//
// export.json is any JSON document whose top-level object holds the type's payload key; its
// "version" member is not read. import() runs the steps and records the outcome in the context:
// succeeded (with the note a subclass left, setResultNote(), as its error text), or failed with
// the error text "（インポート）", followed by the reason where a subclass named one
// (reportReason()). Failures are settings errors
// (KCError.h) or the JSON parser's error; the first of a run reaches the delegate and is what
// import() returns: 4 an empty base path,
// 2 no export.json, 5 an unreadable file, a payload the adapter refused, a top-level value that
// is not an object or any exception, 7 the payload key missing, 6 stopped, 8 a version mismatch
// (only with forceValidation, where validateVersion() says no). Nothing is rolled back: what an
// adapter wrote before failing stays written.
//
// The run is one of KCWorker.h. Callbacks: didBeginImporter once, at most one error,
// didEndImporter once, on the importing thread before the handler returns; running() is true
// from before the first until after the last.
//
// Thread safety: one import at a time per object, on the caller's thread (or on the global queue
// through start()). stop() and running() may be used from any thread: stop() raises the abort flag
// of the importer's run (KCRun.h), shared by every worker of that run, which the running import
// acts on before it applies the payload. An importer that was given no run has one of its own.
// Set the properties before importing.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

#include "Error.h"
#include "backup/KCContext.h"
#include "backup/KCRun.h"
#include "backup/KCWorker.h"

namespace kc {

// The error text of a failed item's context.
inline constexpr const char* kKCImporterErrorText = "（インポート）";

class KCImporter;

// A file of an item folder that an import reads, and the most bytes it may hold there.
struct KCImporterFile {
  QString name;
  quint64 maxBytes = 0;
};

// Every method is optional: the defaults do nothing. The delegate is not owned.
class KCImporterDelegate {
 public:
  virtual ~KCImporterDelegate() = default;
  virtual void didBeginImporter(KCImporter* importer) { (void)importer; }
  virtual void didEndImporter(KCImporter* importer) { (void)importer; }
  // importer:reportError:
  virtual void importer(KCImporter* importer, const Error& reportError) { (void)importer, (void)reportError; }
};

class KCImporter : public KCWorker {
 public:
  // A fresh context (no setting type, browser or mailer), no validation, a run of its own.
  KCImporter();

  // The folder that holds export.json (for the desktop also backup.zip).
  const QString& basePath() const { return basePath_; }
  void setBasePath(const QString& path) { basePath_ = path; }
  const std::shared_ptr<KCRun>& run() const { return run_; }
  void setRun(std::shared_ptr<KCRun> run) { run_ = std::move(run); }
  bool forceValidation() const { return forceValidation_; }
  void setForceValidation(bool force) { forceValidation_ = force; }
  // The item; the outcome is recorded here.
  KCContext& context() { return context_; }
  const KCContext& context() const { return context_; }
  void setContext(const KCContext& context) { context_ = context; }
  KCImporterDelegate* delegate() const { return delegate_; }
  void setDelegate(KCImporterDelegate* delegate) { delegate_ = delegate; }
  // The parsed export.json of the current or last run; invalid before.
  const QVariant& JSONObject() const { return JSONObject_; }

  // Imports the item on the calling thread; nothing when the payload was applied, else the
  // run's error.
  std::optional<Error> import();
  // The same on the global queue; returns at once. The object must outlive the import.
  void start();
  // Asks the running import (and every other worker of the run) to end with settings error 6.
  void stop();
  // Whether export.json is of a version this system reads; consulted only with forceValidation.
  virtual bool validateVersion();
  // The files of basePath() that an import reads (export.json; for the desktop also backup.zip):
  // what a caller fetches of an item before it imports it (ImportItemFetch.h).
  virtual QList<KCImporterFile> itemFiles() const;

 protected:
  // Applies JSONObject(); false when nothing was applied.
  virtual bool loadJSONObject();
  // The payload under the key of export.json's object, once the abort flag was looked at. Settings
  // error 7 and nullopt when the key is missing; throws when the document is not an object.
  std::optional<QVariant> payloadForKey(const QString& key);
  // Reports the error, and makes its text the reason a failed item shows after "（インポート）"
  // when it is the run's first.
  void reportReason(const Error& error);
  // The text a succeeded item gets, saying what was not applied and why.
  void setResultNote(const QString& note) { resultNote_ = note; }

 private:
  // Throws, after reporting error 6, when the run's abort flag is set.
  void handleAbort();
  // Throws, after reporting error 8, when validation is forced and the version is refused.
  void handleVersionMismatch();
  bool loadJSONFile();
  // The steps of a run: export.json read, its version checked and its payload applied.
  bool applyItem();
  void recordOutcome(bool succeeded) override;
  void deliverDidBegin() override;
  void deliverDidEnd() override;
  void deliverError(const Error& error) override;

  QString basePath_;
  std::shared_ptr<KCRun> run_;
  bool forceValidation_ = false;
  KCContext context_;
  KCImporterDelegate* delegate_ = nullptr;
  QVariant JSONObject_;
  // The first error of the run when reportReason() reported it; else empty.
  QString failureReason_;
  // The run's note for success; empty when there is none.
  QString resultNote_;
};

}  // namespace kc
