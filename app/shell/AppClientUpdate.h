// The application's client update: asks the account server for the newest client, offers it
// and installs it by handing the downloaded installer (our .deb) to the desktop, which opens its
// package installer.
//
// autoUpdate(), the daily check, runs on the update timer's thread. It logs "IsOnline:%d" (a
// connectivity check), "SyncManager isRunning:%d", "BackupManager isRunning:%d", "CleanupManager
// isCleanupProc:%d" and "_fileaccessMode:%d" (the first three as the record of running work has
// them), and goes on only when no update check runs (updateStatus), no sync, no backup, no
// cleanup, no restore, no import and no browser transfer (fileaccessMode 1) runs,
// both before and after a second connectivity check that is online. It then holds updateStatus (and an
// UpdateCheck token of the record) until it ends and asks the account server. It says nothing on a failure or
// when there is no update; otherwise it asks, on the main thread, "updaterInformationMessage" /
// "foundUpdaterMessage" (with the offered version) / "yes" / "no", and "yes" runs execUpdate()
// there; it waits for both. True when an installer was opened.
//
// checkUpdateMenuAction(), the check on demand (its caller has refused offline already), only
// logs while another check holds updateStatus; when that is the daily check, the check on demand
// runs on the main queue once the daily check ends, unless the daily check asked its question
// (that was the answer). Otherwise it holds updateStatus itself until it ends, and always
// answers: a refused query logs
// M-00070 and shows "errorDialogTitle" / "userSiteFailMessage" / "ok"; no update shows
// "confirmDialogTitle" / "notFoundUpdaterMessage" / "ok"; an update gets the same question as
// above.
//
// An update is an offered "url" that is not empty and an offered "version" not lower than the
// bundle's "CFBundleShortVersionString" (ClientVersionOrder.h).
//
// execUpdate() takes only an address of the service's own over HTTPS (UpdateSource.h), and
// follows only redirects to such addresses; any other is refused with "errorDialogTitle" /
// "updaterSourceErrorMessage" / "ok" and nothing of it is kept. It downloads the address
// (UpdateDownload.h) straight into its file, atomically, in its own private sub-folder of the
// application's temporary folder (under installerFileName()), memory bounded whatever the size; a
// download larger than any package of this client (kMaxInstallerSize) is refused as it passes
// that size with "errorDialogTitle" / "updaterTooLargeMessage" (the size in MiB) / "ok", nothing
// of it kept. A file that is not the offered
// version's package of this client (UpdatePackage.h; the offer's "sha256" digest too, when it
// names one) is removed again with "errorDialogTitle" / "updaterPackageErrorMessage" (the
// offered version) / "ok". Only then is it handed to the opener when the desktop opens packages
// with a package installer (PackageInstaller.h). A failed download or write logs M-00090 and shows
// "errorDialogTitle" / "updaterDownloadErrorMessage" / "ok" (a download the user cancelled only logs); a
// refused opening logs M-00091 and shows "errorDialogTitle" / "updaterLaunchErrorMessage" / "ok". Nothing is
// kept when the download fails. Without a package installer the file is not opened (a browser would only
// offer to save it again): the notice "updaterInformationMessage" / "updaterSavedMessage" (the saved file's
// path, its name) / "ok" says where it is and how to install it, and the update counts as not started.
//
// The check on demand's query, the package's check and the look for a package installer run on Dispatch's
// pool while the main thread waits without user input (PoolWait.h); the download under the progress window.
//
// Thread safety: autoUpdate() on any thread but the main one; the rest on the main thread only
// (Qt's, with Dispatch's main queue the Qt one).
#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <mutex>

#include "ClientUpdate.h"
#include "RunningWork.h"
#include "UpdateDownload.h"

namespace kc {

struct DelegateState;

class AppClientUpdate : public ClientUpdate, public std::enable_shared_from_this<AppClientUpdate> {
 public:
  // Opens a local file with the desktop's application for it; false when that was refused.
  using FileOpener = std::function<bool(const QUrl&)>;
  // QDesktopServices::openUrl.
  static FileOpener desktopOpener();
  // Whether the desktop's application for packages is a package installer; called on the pool.
  using InstallerCheck = std::function<bool()>;
  // isPackageInstaller(defaultPackageApplication()).
  static InstallerCheck desktopInstallerCheck();

  // `maxInstallerSize`: the largest download taken as an installer.
  explicit AppClientUpdate(std::shared_ptr<DelegateState> state, FileOpener openFile = desktopOpener(),
                           InstallerCheck hasInstaller = desktopInstallerCheck(),
                           qint64 maxInstallerSize = kMaxInstallerSize);

  // The application's record of running work, which the checks read and mark (UpdateCheck);
  // one of this object's own until then. Before the first check starts.
  void setRunningWork(std::shared_ptr<RunningWork> runningWork) { runningWork_ = std::move(runningWork); }

  bool autoUpdate() override;
  void checkUpdateMenuAction() override;
  // `address` is percent-escaped already; `version` is the offered one, `sha256` the offered
  // digest of the package (empty when the offer names none).
  bool execUpdate(const QString& address, const QString& version, const QString& sha256 = {});

 private:
  // The question and, on "yes", the update.
  bool offer(const QJsonObject& offered);
  // Whether an update check, a sync, a backup, a cleanup, a restore, an import or a browser
  // transfer runs (the record, and fileaccessMode 1).
  bool workRuns() const;

  // Clears updateStatus after the daily check and answers a check on demand asked for meanwhile,
  // unless the daily check put its question.
  void endDailyCheck(bool asked);

  const std::shared_ptr<DelegateState> state_;
  const FileOpener openFile_;
  const InstallerCheck hasInstaller_;
  const qint64 maxInstallerSize_;
  std::shared_ptr<RunningWork> runningWork_ = RunningWork::make();
  // Taken for the check on demand's look at updateStatus and for the daily check's release of it.
  std::mutex askedMutex_;
  bool checkAskedMeanwhile_ = false;  // guarded by askedMutex_
};

}  // namespace kc
