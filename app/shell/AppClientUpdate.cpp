/*
 * Finds out whether the service offers a newer client and, once the user says yes, downloads the
 * installer, checks it and opens it. autoUpdate() shows nothing until it has an update to offer,
 * while checkUpdateMenuAction() also reports a failed query or the lack of an update. Both go
 * through offer() for the question and execUpdate() for the rest. updateStatus admits one check at
 * a time; a menu request that meets a running check is noted in checkAskedMeanwhile_, under
 * askedMutex_, and taken up when the daily check ends.
 */
#include "AppClientUpdate.h"

#include <QDesktopServices>
#include <QFile>
#include <QJsonObject>
#include <QScopeGuard>
#include <optional>

#include <unistd.h>

#include "Alerts.h"
#include "AppLog.h"
#include "Bundle.h"
#include "ClientVersionOrder.h"
#include "ConnectivityCheck.h"
#include "DelegateState.h"
#include "Dispatch.h"
#include "FileManagerUtil.h"
#include "PackageInstaller.h"
#include "Paths.h"
#include "PoolWait.h"
#include "Server.h"
#include "UpdateDownload.h"
#include "UpdatePackage.h"
#include "UpdateSource.h"
#include "UrlErrorCodes.h"

namespace kc {
namespace {

// Runs the query on the pool and waits for it. The lambda writes to a local by reference, and the
// dereference needs it filled, so both rely on waitOnPool() returning only after the work is done.
Result<QJsonObject> askClientVersion() {
  std::optional<Result<QJsonObject>> reply;
  waitOnPool([&reply] { reply = Server::sharedInstance().checkClientVersion(); });
  return *reply;
}

// An offer without an address is no update, whatever its version, since there would be nothing to
// download.
bool isUpdate(const QJsonObject& offer) {
  return !offer.value(QStringLiteral("url")).toString().isEmpty() &&
         offersClientUpdate(offer.value(QStringLiteral("version")).toString(),
                            Bundle::mainBundle().infoString(QStringLiteral("CFBundleShortVersionString")));
}

// Holds updateStatus, and an UpdateCheck token of the record, for one check: taken when it was
// clear, cleared again when the check ends.
class UpdateClaim {
 public:
  // exchange() returns the old value: false means this object took the claim, true means another
  // check has it. In that case no token is taken either.
  UpdateClaim(std::atomic<bool>& status, RunningWork& record)
      : status_(status), held_(!status.exchange(true)) {
    if (held_) checking_ = record.hold(WorkKind::UpdateCheck);
  }
  // The token goes first, so that by the time updateStatus reads clear, the record no longer shows
  // this check. A claim that was not obtained leaves the flag to its holder.
  ~UpdateClaim() {
    checking_.release();
    if (held_) status_ = false;
  }
  UpdateClaim(const UpdateClaim&) = delete;
  UpdateClaim& operator=(const UpdateClaim&) = delete;
  explicit operator bool() const { return held_; }

 private:
  std::atomic<bool>& status_;
  const bool held_;
  RunningWork::Token checking_;
};

void showError(const char* messageKey) { Alerts::show("errorDialogTitle", messageKey, "ok"); }

}  // namespace

AppClientUpdate::FileOpener AppClientUpdate::desktopOpener() {
  return [](const QUrl& file) { return QDesktopServices::openUrl(file); };
}

// The default application is looked up when the returned function is called, not here, so the
// answer fits the moment of the update.
AppClientUpdate::InstallerCheck AppClientUpdate::desktopInstallerCheck() {
  return [] {
    const QString application = defaultPackageApplication();
    const bool installer = isPackageInstaller(application);
    KC_LOG("", "package application[%s] installer:%d", qUtf8Printable(application), installer);
    return installer;
  };
}

AppClientUpdate::AppClientUpdate(std::shared_ptr<DelegateState> state, FileOpener openFile,
                                 InstallerCheck hasInstaller, qint64 maxInstallerSize)
    : state_(std::move(state)),
      openFile_(std::move(openFile)),
      hasInstaller_(std::move(hasInstaller)),
      maxInstallerSize_(maxInstallerSize) {}

// Returns true when the installer file was opened, which does not mean that the update is
// installed. The question runs on the main thread while this one waits.
bool AppClientUpdate::autoUpdate() {
  const bool online = IsOnline();
  KC_LOG(nullptr, "IsOnline:%d", online);
  KC_LOG(nullptr, "SyncManager isRunning:%d", runningWork_->isRunning(WorkKind::Sync));
  KC_LOG(nullptr, "BackupManager isRunning:%d", runningWork_->isRunning(WorkKind::Backup));
  KC_LOG(nullptr, "CleanupManager isCleanupProc:%d", runningWork_->isRunning(WorkKind::Cleanup));
  KC_LOG(nullptr, "_fileaccessMode:%d", int(state_->fileaccessMode));
  // Nothing reaches the service while work runs; the work is looked at again after the second
  // connectivity check, which may take minutes, since work may have started meanwhile.
  if (workRuns() || !IsOnline() || workRuns()) return false;
  // Two callers can both get past workRuns(); the exchange lets just one of them continue.
  if (state_->updateStatus.exchange(true)) return false;
  bool asked = false;
  // Declared before the token, so it runs after the token's release: updateStatus is cleared last,
  // on every return below.
  const auto end = qScopeGuard([this, &asked] { endDailyCheck(asked); });
  const RunningWork::Token checking = runningWork_->hold(WorkKind::UpdateCheck);

  const Result<QJsonObject> offered = Server::sharedInstance().checkClientVersion();
  if (!offered || !isUpdate(*offered)) return false;
  bool installed = false;
  Dispatch::mainSync([&] {
    // Set before the question appears, so a refusal counts as asked too and a waiting menu request
    // does not put the same question again.
    asked = true;
    installed = offer(*offered);
  });
  return installed;
}

// Clearing updateStatus and reading the request flag under one lock leaves no gap: a menu action
// either fails its claim and sets the flag before it is read here, or finds updateStatus clear and
// runs its own check.
void AppClientUpdate::endDailyCheck(bool asked) {
  std::lock_guard lock(askedMutex_);
  state_->updateStatus = false;
  // The exchange comes first so that the request is used up even when asked is true; otherwise it
  // would set off a check after some later run.
  if (!std::exchange(checkAskedMeanwhile_, false) || asked) return;
  // The weak pointer lets the object go away before the main thread gets to this; the request is
  // then dropped.
  Dispatch::mainAsync([weak = weak_from_this()] {
    if (const std::shared_ptr<AppClientUpdate> update = weak.lock()) update->checkUpdateMenuAction();
  });
}

// Counts updateStatus itself as work, so autoUpdate() has to call this before it sets that flag,
// or it would be stopped by its own claim.
bool AppClientUpdate::workRuns() const {
  // The file access of the windows, the restore and the import shows in fileaccessMode as well.
  return state_->updateStatus ||
         runningWork_->isAnyRunning({WorkKind::UpdateCheck, WorkKind::Sync, WorkKind::Backup,
                                     WorkKind::Cleanup, WorkKind::Restore, WorkKind::Import,
                                     WorkKind::BrowserTransfer}) ||
         state_->fileaccessMode == 1;
}

void AppClientUpdate::checkUpdateMenuAction() {
  // The daily check's question or query may be pending: one question for an update at a time,
  // and the user's question is answered once the daily check ends.
  std::unique_lock asking(askedMutex_);
  const UpdateClaim claim(state_->updateStatus, *runningWork_);
  if (!claim) {
    checkAskedMeanwhile_ = true;
    KC_LOG("", "running update");
    return;
  }
  // The lock covers only the claim and the flag. Held through the query and the question, it would
  // block endDailyCheck() and further menu actions; the claim itself lasts until this function
  // returns.
  asking.unlock();
  const Result<QJsonObject> offered = askClientVersion();
  if (!offered) {
    KC_LOG("M-00070", "Failed:Server::checkClientVersion:[err=%ld]", long(offered.error()->code));
    showError("userSiteFailMessage");
    return;
  }
  if (!isUpdate(*offered)) {
    Alerts::show("confirmDialogTitle", "notFoundUpdaterMessage", "ok");
    return;
  }
  offer(*offered);
}

bool AppClientUpdate::offer(const QJsonObject& offered) {
  const QString version = offered.value(QStringLiteral("version")).toString();
  const AlertRequest question{.titleKey = QStringLiteral("updaterInformationMessage"),
                              .messageKey = QStringLiteral("foundUpdaterMessage"),
                              .defaultButtonKey = QStringLiteral("yes"),
                              .alternateButtonKey = QStringLiteral("no"),
                              .otherButtonKey = {},
                              .messageArguments = {version},
                              .icon = AlertIcon::Question};
  if (Alerts::current()->runModal(question) != Alerts::kDefaultButton) return false;
  const QUrl url(offered.value(QStringLiteral("url")).toString(), QUrl::TolerantMode);
  // The tolerant parse and the encoding turn an address such as one with a space into its "%20"
  // form, which the strict parse in execUpdate() accepts.
  return execUpdate(QString::fromLatin1(url.toEncoded()), version,
                    offered.value(QStringLiteral("sha256")).toString());
}

// Returns true only once the opener has accepted the file. The other ways out return false, after
// an alert unless the user cancelled the download.
bool AppClientUpdate::execUpdate(const QString& address, const QString& version, const QString& sha256) {
  const QUrl url(address, QUrl::StrictMode);
  if (!isUpdateSource(url)) {
    KC_LOG("", "Failed:update address refused:[%s]", qUtf8Printable(url.toDisplayString()));
    showError("updaterSourceErrorMessage");
    return false;
  }
  const QString temporary = Util::temporaryDirectory();
  const QString folder = temporary + u'/' + QLatin1String(kInstallerFolderName);
  // An empty temporary path is tested first, since folder would then lie directly under the root
  // directory.
  if (temporary.isEmpty() || !Paths::ensurePrivateDirectory(folder, geteuid())) {
    KC_LOG("M-00090", "Failed:NSData::writeToFile:atomically:");
    showError("updaterDownloadErrorMessage");
    return false;
  }
  const QString destination = folder + u'/' + installerFileName(url);

  if (const std::optional<Error> failure = downloadInstaller(
          url, Bundle::mainBundle().localizedString(QStringLiteral("updaterInformationMessage")),
          isUpdateSource, destination, maxInstallerSize_)) {
    switch (failure->code) {
      case UrlError::kCannotWriteToFile:
        KC_LOG("", "%s", qUtf8Printable(failure->description));
        KC_LOG("M-00090", "Failed:NSData::writeToFile:atomically:");
        showError("updaterDownloadErrorMessage");
        break;
      case UrlError::kDataLengthExceedsMaximum:
        KC_LOG("M-00090", "Failed:HttpConnection::request:timeoutSec:[%s]",
               qUtf8Printable(failure->description));
        // The limit is in bytes and the message gets whole mebibytes, rounded down: 314572800 >>
        // 20 gives 300.
        Alerts::current()->runModal({.titleKey = QStringLiteral("errorDialogTitle"),
                                     .messageKey = QStringLiteral("updaterTooLargeMessage"),
                                     .defaultButtonKey = QStringLiteral("ok"),
                                     .alternateButtonKey = {},
                                     .otherButtonKey = {},
                                     .messageArguments = {QString::number(maxInstallerSize_ >> 20)}});
        break;
      default:
        KC_LOG("M-00090", "Failed:HttpConnection::request:timeoutSec:[%s]",
               qUtf8Printable(failure->description));
        // A refused address gets the same message as the check at the top of this function.
        // Cancelling is the user's own choice and is only logged.
        if (failure->code == UrlError::kUnsupportedURL)
          showError("updaterSourceErrorMessage");
        else if (failure->code != UrlError::kCancelled)
          showError("updaterDownloadErrorMessage");
    }
    return false;
  }
  std::optional<QString> packageFault;
  // An empty packageFault means the package passed. This has to come before the file is opened or
  // its path is shown to the user.
  waitOnPool([&] { packageFault = checkUpdatePackage(destination, version, sha256); });
  if (packageFault) {
    // A refused package is deleted, so it cannot be opened from the folder later.
    QFile::remove(destination);
    KC_LOG("", "Failed:update package refused:[%s]", qUtf8Printable(*packageFault));
    Alerts::current()->runModal({.titleKey = QStringLiteral("errorDialogTitle"),
                                 .messageKey = QStringLiteral("updaterPackageErrorMessage"),
                                 .defaultButtonKey = QStringLiteral("ok"),
                                 .alternateButtonKey = {},
                                 .otherButtonKey = {},
                                 .messageArguments = {version}});
    return false;
  }
  bool hasInstaller = false;
  waitOnPool([this, &hasInstaller] { hasInstaller = hasInstaller_(); });
  // Without an installer the checked file is kept and the message names its path. The result is
  // still false, because nothing was launched.
  if (!hasInstaller) {
    KC_LOG("", "no package installer: the update stays in %s", qUtf8Printable(destination));
    Alerts::current()->runModal({.titleKey = QStringLiteral("updaterInformationMessage"),
                                 .messageKey = QStringLiteral("updaterSavedMessage"),
                                 .defaultButtonKey = QStringLiteral("ok"),
                                 .alternateButtonKey = {},
                                 .otherButtonKey = {},
                                 .messageArguments = {destination, installerFileName(url)}});
    return false;
  }
  if (!openFile_(QUrl::fromLocalFile(destination))) {
    KC_LOG("M-00091", "Failed:NSWorkspace::openFile:");
    showError("updaterLaunchErrorMessage");
    return false;
  }
  return true;
}

}  // namespace kc
