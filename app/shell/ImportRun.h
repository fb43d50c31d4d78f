// What the import window starts with the request it built (ImportRequest.h): one exported item of
// another device applied to this computer by its settings importer, under the import's progress
// window (SettingsRunCycle), with its result alert at the end.
//
// importButtonAction runs import():
//   1. the confirmation (ImportConfirmWinController); Cancel ends it;
//   2. for bookmarks the browser choice (ImportSelectWinController) over the browsers installed
//      now; Cancel ends it;
//   3. under the backup manager's backupLock, a running settings backup refuses the import with
//      "backupRunningConfirmMessage" before anything is fetched; otherwise inImportFlag is set;
//   4. the progress window shows "ダウンロード中" and the status item file access; the worker
//      downloads to a fresh temporary folder only the files of the item that the importer of the
//      setting type reads (ImportItemFetch.h), after checking their sizes and that they fit in
//      the temporary folder's free space (else "downloadImportDataErrorMessage", or
//      "localDiskOverErrorMessage" when they do not fit, before anything is fetched); the text
//      becomes "インポート処理中" and the importer (for bookmarks into the chosen browser) applies
//      the folder;
//   5. the worker removes the downloaded folder (a partly downloaded one too) as its last step;
//      the window goes down, inImportFlag is cleared, the alert tells the outcome and file access
//      ends with its balloon. A failure's alert names its reason: the download's
//      ("downloadImportDataErrorReasonMessage") or the importer's first
//      ("importFailReasonMessage"); a success shows "importSuccessMessage" with the information
//      icon.
// A setting type that has no importer is refused before anything is asked; a run that gets no
// storage object or no temporary folder tells "downloadImportDataErrorMessage" before anything is
// fetched. inImportFlag is set exactly from step 3 to step 5, so the automatic settings backup
// waits meanwhile and runs again after; from step 4 until the worker's end the run holds an Import
// token of the record of running work.
//
// The window has no Stop. A quit (runCycle().stopForQuit(), or the application leaving the
// progress loop) ends the transfer and stops the importer (a payload not begun is not applied; one
// being written is written whole), and no alert follows; the quit then waits until running() is
// false: the worker has ended and the item folder is gone.
//
// Thread safety: the actions, runCycle(), the dialog controllers and the flags' readers on the main
// thread, which must be Qt's (ModalRun.h). The KCImporterDelegate methods come on the run's worker
// thread; they touch only importErrorFlag, the failure's reason and the log. Made by make(); the posted
// handlers hold it weakly.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "FileAccessState.h"
#include "ImportConfirmWinController.h"
#include "ImportRequest.h"
#include "ImportSelectWinController.h"
#include "ProgressWinController.h"
#include "SettingsRunCycle.h"
#include "backup/KCImporter.h"

namespace kc {

struct DelegateState;
class ModalRun;
class StatusDisplay;

class ImportRun : public KCImporterDelegate, public std::enable_shared_from_this<ImportRun> {
 public:
  // The progress window's literal texts.
  static constexpr const char* kDownloadingText = "ダウンロード中";
  static constexpr const char* kImportingText = "インポート処理中";

  static std::shared_ptr<ImportRun> make(std::shared_ptr<DelegateState> state,
                                         std::shared_ptr<StatusDisplay> status);

  // The import window's import action.
  void importButtonAction(const ImportRequest& request);
  // The import run; false when it did not start (unknown type, cancelled, refused), true once it
  // ran to its end, whatever the outcome.
  bool import(const ImportRequest& request);

  // running() while an import's worker has not ended (its alert may still follow); stopForQuit()
  // stops its work as described above.
  SettingsRunCycle& runCycle() { return cycle_; }

  // The status item's file access state, with the balloon at its end.
  void startUpdateMenuItem() { fileAccess_.start(); }
  void finishUpdateMenuItem() { fileAccess_.finish(); }
  void updateMenuItem() { fileAccess_.update(); }

  // KCImporterDelegate.
  void didBeginImporter(KCImporter* importer) override;
  void didEndImporter(KCImporter* importer) override;
  void importer(KCImporter* importer, const Error& reportError) override;

  ImportConfirmWinController& importConfirmWinController() { return confirm_; }
  ImportSelectWinController& importSelectWinController() { return select_; }
  ProgressWinController& importProgressWinController() { return *cycle_.progress(); }
  bool isFileAccessFlag() const { return fileAccess_.isFileAccessFlag(); }
  bool processFinFlag() const { return processFinFlag_; }
  bool importErrorFlag() const { return importErrorFlag_; }

 private:
  struct PassKey {};
  // One run's storage object and importer, shared by the main thread and the worker.
  struct Pass;
  // The browser bookmarks go into: its type and, for the Chrome kind, the application's name.
  struct BrowserTarget {
    int type = 0;
    QString application;
  };

 public:
  ImportRun(PassKey, std::shared_ptr<DelegateState> state, std::shared_ptr<StatusDisplay> status);

 private:
  void importWorker(const std::shared_ptr<ModalRun>& modal, const std::shared_ptr<Pass>& pass,
                    const ImportRequest& request, const BrowserTarget& browser, const QString& itemFolder);

  ImportConfirmWinController confirm_;
  ImportSelectWinController select_;
  SettingsRunCycle cycle_{WorkKind::Import};

  // Main thread only.
  FileAccessState fileAccess_;
  bool processFinFlag_ = false;
  // Written by the importer's callbacks on the worker, read after the worker's end.
  std::atomic<bool> importErrorFlag_{false};
  std::mutex failureMutex_;
  QString importFailure_;  // guarded by failureMutex_; the importer's first reason
};

}  // namespace kc
