// What the restore window starts with the request it built (RestoreRequest.h): the settings
// restore run and the backup download, each under the restore's progress window
// (SettingsRunCycle, with a Restore token of the record of running work until its worker's end),
// with its result dialog at the end.
//
// Restore (restoreButtonAction): restoreMode is 1 for the whole action. After the confirmation
// (and, when Thunderbird ties mail and the address book and only one is checked, the warning
// "restoreDuplicateWarningMessageText"), the status item shows file access and the run claims
// inRestoreFlag under the backup manager's backupLock, refusing with "backupRunningConfirmMessage"
// while a settings backup runs. Its worker then
//   1. makes a safety backup of the groups' types on this computer, not uploaded; when that
//      fails, every archive type (every export type when the groups have none) is one failed row
//      ending in "（バックアップ）";
//   2. downloads each route item /Settings/<device>/import/<key>/<name> into
//      <run folder>/<device>/import/<key>/<name>, the run folder a fresh temporary path; at the
//      first failure every export type is one failed row ending in "（ダウンロード）", and a Stop
//      (code 3072) ends the run without rows;
//   3. runs the restore driver (KCRestoreController) over the run folder and waits for its end;
//      its rows become the result rows, "%1(%2)" with the item's application name;
//   4. removes the run folder, on every path.
// inRestoreFlag is cleared, file access ends (with the balloon) and the result dialog shows the
// rows, on every path once the run started.
//
// Backup download (downloadButtonAction): after "downloadBackupConfirmMessageText" (and the same
// warning as above, "downloadDuplicateWarningMessageText") each route item goes to
// <Downloads>/kestrumcloud_backup/<yyyyMMddHHmmss of now>/<key>/<name>. It takes no lock and leaves
// restoreMode alone; the rows: one "リストアダウンロード" row, succeeded or failed, none after a
// Stop. The downloaded folder stays.
//
// Stop (the progress window's, confirmed) cancels the run's storage object and stops this run's
// restore driver only: each run starts with no driver, and a driver created after the Stop is not
// started. The driver the run used (or that recorded its failure rows) stays in restoreController()
// until the next run. A quit (runCycle().stopForQuit(), or the application leaving the progress
// loop) stops the same way and also cancels the safety backup, which a user's Stop lets finish;
// the quit then waits until running() is false: the driver has put back what it set aside and
// started again the programs it quit, and the run folder is gone. The driver brings this
// application to the front at its end only when the run was not stopped.
//
// Thread safety: the actions, runCycle(), the dialog controllers and restoreController() on the
// main thread, which must be Qt's (ModalRun.h). The
// KCRestoreControllerDelegate methods come on a driver's thread (or the main thread for recorded
// failures) and touch the windows only on the main thread. Made by make(); the posted handlers
// hold it weakly.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

#include "FileAccessState.h"
#include "ProgressWinController.h"
#include "RestoreConfirmWinController.h"
#include "RestoreGroupTypes.h"
#include "RestoreRequest.h"
#include "ResultWinController.h"
#include "SettingsRunCycle.h"
#include "backup/KCRestoreController.h"

namespace kc {

struct DelegateState;
class ModalRun;
class StatusDisplay;
class Storage;

class RestoreRun : public KCRestoreControllerDelegate, public std::enable_shared_from_this<RestoreRun> {
 public:
  // The literal texts of the result rows and the progress.
  static constexpr const char* kBackupFailureText = "（バックアップ）";
  static constexpr const char* kDownloadFailureText = "（ダウンロード）";
  // Over a title and an application name.
  static constexpr const char* kTypeWithApplicationFormat = "%1(%2)";
  // Over "downloadProcessTextMessage", the key's 1-based position and the number of keys.
  static constexpr const char* kDownloadProgressFormat = "%1(%2/%3)";

  // `activateApplication` brings this application to the front at the end of a restore driver's
  // run that was not stopped, on the driver's thread; empty does nothing.
  static std::shared_ptr<RestoreRun> make(std::shared_ptr<DelegateState> state,
                                          std::shared_ptr<StatusDisplay> status,
                                          std::function<void()> activateApplication = {});

  // The Restore button.
  void restoreButtonAction(const RestoreRequest& request);
  // The restore run; false when it did not start (cancelled, refused), true once it ran to its end.
  bool restore(const RestoreRequest& request);
  // The Download button.
  void downloadButtonAction(const RestoreRequest& request);

  // running() while a restore run's or a backup download's worker has not ended (its result
  // dialog may still follow); stopForQuit() stops its work as described above.
  SettingsRunCycle& runCycle() { return cycle_; }

  // Where a backup download started at `now` puts its items: <Downloads>/kestrumcloud_backup/<stamp>.
  static QString backupDownloadFolder(const QDateTime& now);

  // The status item's file access state, with the balloon at its end.
  void startUpdateMenuItem() { fileAccess_.start(); }
  void finishUpdateMenuItem() { fileAccess_.finish(); }
  void updateMenuItem() { fileAccess_.update(); }

  // KCRestoreControllerDelegate.
  void didBeginRestoreController(KCRestoreController* controller) override;
  void didEndRestoreController(KCRestoreController* controller, const KCResultRows& info) override;
  void restoreController(KCRestoreController* controller, float reportProgress, qint64 current, qint64 total,
                         int processType) override;
  void restoreController(KCRestoreController* controller, const Error& reportError) override;

  RestoreConfirmWinController& restoreConfirmWinController() { return confirm_; }
  ProgressWinController& restoreProgressWinController() { return *cycle_.progress(); }
  ResultWinController& restoreResultWinController() { return result_; }
  const std::shared_ptr<KCRestoreController>& restoreController() const { return restoreController_; }
  bool isFileAccessFlag() const { return fileAccess_.isFileAccessFlag(); }
  bool processFinFlag() const { return processFinFlag_; }

 private:
  struct PassKey {};
  // One run's storage object, driver and Stop, shared by the main thread and the worker.
  struct Pass;

 public:
  RestoreRun(PassKey, std::shared_ptr<DelegateState> state, std::shared_ptr<StatusDisplay> status,
             std::function<void()> activateApplication);

 private:
  // The run's state before its worker: no rows, not finished, no driver.
  void beginPass();
  // Puts the progress window up and runs `work` under it until its end; false when the window is
  // held by another run.
  bool runUnderProgress(const QString& titleKey, const QString& titleTextKey, const QString& progressText,
                        const std::shared_ptr<Pass>& pass,
                        std::function<void(const std::shared_ptr<ModalRun>&)> work);
  void restoreWorker(const std::shared_ptr<ModalRun>& modal, const std::shared_ptr<Pass>& pass,
                     const RestoreRequest& request, const RestoreGroupTypes& types, const QString& runFolder);
  void downloadWorker(const std::shared_ptr<ModalRun>& modal, const std::shared_ptr<Pass>& pass,
                      const RestoreRequest& request, const QString& target);
  // Downloads every route item of the device into `folderOfKey(key)/<name>`, showing the keys'
  // progress; the failed download's error, nullopt when all went down.
  std::optional<Error> downloadRoute(const std::shared_ptr<ModalRun>& modal, Storage& storage,
                                     const RestoreRequest& request,
                                     const std::function<QString(const QString& key)>& folderOfKey);
  // On the main thread: a new driver records the rows without running anything and becomes
  // restoreController().
  void recordRows(const QString& text, bool isSuccess, const std::optional<QList<int>>& types);
  void postRecordRows(const QString& text, bool isSuccess, const std::optional<QList<int>>& types);
  void showResultIfAny();

  const std::shared_ptr<DelegateState> state_;
  const std::function<void()> activateApplication_;
  RestoreConfirmWinController confirm_;
  SettingsRunCycle cycle_{WorkKind::Restore, QStringLiteral("restoreStopConfirmMessage")};
  ResultWinController result_;

  // Main thread only.
  FileAccessState fileAccess_;
  std::shared_ptr<KCRestoreController> restoreController_;
  bool processFinFlag_ = false;
};

}  // namespace kc
