/*
 * Turns a double click, the Open command or an open-with choice into a file opened on the desktop.
 * These commands wait for whenOnline and, for a file, meet in openCloudFile, which asks isSyncFile
 * about the path and picks a branch: openSyncedFile compares the cloud entry's date with the local
 * file's, openNotSyncedFile asks the user and fills a fresh temporary folder. Both hand a file on
 * disk to openLocalFile, which passes it to the workspace. listOpenWithApplications must run
 * before openWithSubMenuAction, since it fills the array that a tag indexes.
 */
#include "CloudFileWinOpener.h"

#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QJsonDocument>
#include <QJsonObject>

#include "Alerts.h"
#include "AppLog.h"
#include "BusyCursor.h"
#include "CloudFileWinController.h"
#include "CloudFileWinNavigation.h"
#include "CloudFileWinTransfers.h"
#include "CloudPaths.h"
#include "DelegateState.h"
#include "FileListModel.h"
#include "FileManagerUtil.h"
#include "FileOperationAlerts.h"
#include "OnlineGuard.h"
#include "Server.h"
#include "Storage.h"
#include "StringUtil.h"
#include "SyncFileCategory.h"
#include "SyncManager.h"
#include "UserDefaults.h"
#include "Validator.h"

namespace kc {
namespace {

// The category lists as one line of JSON for the log, for example {"1":["txt","pdf"]}.
QString describe(const QMap<QString, QStringList>& categories) {
  QJsonObject object;
  for (auto it = categories.cbegin(); it != categories.cend(); ++it)
    object.insert(it.key(), QJsonValue::fromVariant(it.value()));
  return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Told where an open is refused before any download was tried; a download that was started and
// failed reports itself.
void showDownloadFailure() { Alerts::show("errorDialogTitle", "downloadFileFailMessage", "ok"); }

// The answer may come long after the window closed: it needs nothing of the window.
void reportNotOpened(Workspace& workspace, const QString& path) {
  showFailureAlert("openFileFailMessage", {QFileInfo(path).fileName()});
  if (!workspace.showInFileManager(path)) KC_LOG("", "Failed:showInFileManager[%s]", qUtf8Printable(path));
}

}  // namespace

CloudFileWinOpener::CloudFileWinOpener(CloudFileWinController& window, std::shared_ptr<DelegateState> state)
    : window_(window), state_(std::move(state)) {}

void CloudFileWinOpener::setWorkspace(std::shared_ptr<Workspace> workspace) {
  workspace_ = std::move(workspace);
}

void CloudFileWinOpener::fileTableViewDoubleClickAction(int row) {
  // A double click below the last row arrives as a row outside the model: with 3 rows, 0 to 2
  // pass, while -1 and 3 end here.
  if (row < 0 || row >= window_.fileListModel().rowCount()) return;
  // The row's item as clicked: the list may be listed anew before the check answers.
  whenOnline(*state_, window_.weak_from_this(), [this, item = window_.fileListModel().fileItem(row)] {
    // Tested when the check answers, so it is the folder shown at that moment, not at the click,
    // that decides whether the trash rule applies.
    const FileItem::Ptr& shown = window_.parentFileItem();
    if (!shown || shown->isTrash() || shown->isTrashSearch()) return;
    if (!item) return;
    if (item->isDirectory()) {
      window_.navigation().changeParentFileItem(item);
    } else {
      openCloudFile(item, QString());
    }
  });
}

void CloudFileWinOpener::openMenuAction() {
  const QModelIndexList rows = window_.fileSelection().selectedRows();
  // Going through the double click gives the command the same online check and the same trash
  // rule.
  if (rows.size() == 1) fileTableViewDoubleClickAction(rows.first().row());
}

// Looked up as the submenu opens, so that the desktop entries are read from disk only when they
// are wanted.
QList<OpenWithApplication> CloudFileWinOpener::listOpenWithApplications() {
  // Cleared before the selection is looked at: when it is not one file, the array stays empty and
  // every tag fails the range test in openWithSubMenuAction.
  openWithAppArray_.clear();
  const QList<FileItem::Ptr> selected = window_.selectedFileItems();
  if (selected.size() != 1 || selected.first()->isDirectory()) return {};
  const QList<OpenWithApplication> applications = openWithApplications(selected.first()->name());
  for (const OpenWithApplication& application : applications)
    openWithAppArray_.append(application.desktopFilePath);
  return applications;
}

void CloudFileWinOpener::openWithSubMenuAction(int tag) {
  // The tag is checked against the latest listing, and the selection is read anew, so the file
  // opened is the one selected now.
  if (tag < 0 || tag >= openWithAppArray_.size()) return;
  const QList<FileItem::Ptr> selected = window_.selectedFileItems();
  if (selected.size() != 1 || selected.first()->isDirectory()) return;
  // A copy: the submenu's next listing clears the list while the open waits in its dialogs.
  whenOnline(*state_, window_.weak_from_this(),
             [this, item = selected.first(), application = openWithAppArray_.at(tag)] {
               openCloudFile(item, application);
             });
}

// Cleared first, so that a caller who gets an error code also finds isSync false.
int CloudFileWinOpener::isSyncFile(const QString& path, bool& isSync) {
  isSync = false;
  // The lambda limits the busy cursor to the query; it is gone before the caller shows an alert
  // about a failure.
  const Result<QMap<QString, QStringList>> categories = [] {
    const BusyCursor busy;
    return Server::sharedInstance().getExtensionInfo();
  }();
  if (const std::optional<Error> error = categories.error()) {
    KC_LOG("", "Failed:Server::getExtensionInfo[err=%ld]", static_cast<long>(error->code));
    return error->code;
  }
  KC_LOG("", "CategoryExtensions:%s", qUtf8Printable(describe(*categories)));
  isSync = isSyncFilePath(path, Server::sharedInstance().baseSettings(), UserDefaults::standardUserDefaults(),
                          *categories);
  return 1;
}

// Both branches join the item's name to a local folder, so the name is checked before either is
// chosen: ".." would lead out of that folder.
void CloudFileWinOpener::openCloudFile(const FileItem::Ptr& item, const QString& application) {
  // The window owns this opener. Were it closed and released during the alerts or the download,
  // `this` would go with it; the reference holds both until the return.
  const std::shared_ptr<CloudFileWinController> keepAlive = window_.weak_from_this().lock();
  bool isSync = false;
  if (const int result = isSyncFile(item->path(), isSync); result != 1) {
    KC_LOG("", "Failed:CloudFileWinController::isSyncFile:isSync:[err=%ld]", static_cast<long>(result));
    Alerts::show("errorDialogTitle", "checkSyncFileErrorMessage", "ok");
    return;
  }
  // The name becomes the last component of a local path.
  if (!Validator::isSafeLocalName(item->name())) {
    KC_LOG("", "Failed:unsafe name[%s]", qUtf8Printable(item->path()));
    showDownloadFailure();
    return;
  }
  // A synced category may have no local folder on this computer. The path is then missing or
  // empty, and the file is treated like one that is not synced.
  const std::optional<QString> localPath = isSync ? SyncManager::localPath(item->path()) : std::nullopt;
  if (localPath && !localPath->isEmpty())
    openSyncedFile(item, *localPath, application);
  else
    openNotSyncedFile(item, application);
}

void CloudFileWinOpener::openNotSyncedFile(const FileItem::Ptr& item, const QString& application) {
  if (Alerts::show("confirmDialogTitle", "openOrDownloadMessageText", "openButtonMessageText",
                   "downloadButtonMessageText") == Alerts::kAlternateButton) {
    // This action takes no item: it downloads what is selected in the window.
    window_.transfers().downloadButtonAction();
    return;
  }
  // A folder of its own for each open: a file of the same name, or an earlier copy that an
  // application still holds, is never overwritten.
  const QString folder = Util::temporaryFile();
  // mkdir, unlike mkpath, fails when the folder already exists, so success proves that the folder
  // is new and empty.
  if (folder.isEmpty() || !QDir().mkdir(folder)) {
    KC_LOG("", "Failed:NSFileManager::createDirectoryAtPath:[%s]", qUtf8Printable(folder));
    showDownloadFailure();
    return;
  }
  const QString temporaryPath = Util::childPath(folder, item->name());
  if (!window_.transfers().downloadFileFromCloudFileItem(item, temporaryPath)) {
    // rmdir removes an empty folder and leaves one that still holds something.
    QDir().rmdir(folder);
    return;
  }
  openLocalFile(temporaryPath, application);
}

void CloudFileWinOpener::openSyncedFile(const FileItem::Ptr& item, const QString& localPath,
                                        const QString& application) {
  // Stays empty when there is no storage or the parent's listing lacks the path; both end in the
  // refusal below.
  std::optional<CloudEntry> entry;
  {
    const BusyCursor busy;
    if (const std::shared_ptr<Storage> storage = Storage::storage())
      for (const CloudEntry& listed : storage->getList(cloudPathParent(item->path())))
        if (listed.path == item->path()) entry = listed;
  }
  // Without a valid cloud date there is nothing to compare the local file with.
  if (!entry || !entry->modDate.isValid()) {
    KC_LOG("M-00106", "Failed:Not Found[path=%s]", qUtf8Printable(item->path()));
    showDownloadFailure();
    return;
  }
  const QFileInfo local(localPath);
  // Equal dates count as current. A fetched copy carries the cloud's date, so opening it again
  // does not fetch it again; a local file 60 seconds newer is kept, one 3600 seconds older is
  // replaced.
  if (local.isFile() && local.lastModified().isValid() && entry->modDate <= local.lastModified()) {
    openLocalFile(localPath, application);
    return;
  }
  // A folder in the file's place is never sent to the Trash for it.
  if (local.isDir()) {
    KC_LOG("M-00106", "Failed:a folder at the local path[%s]", qUtf8Printable(localPath));
    showDownloadFailure();
    return;
  }
  const QString folder = local.absolutePath();
  // A failure is logged and does not end the open: the download is tried regardless, and its
  // result decides.
  if (!QDir().mkpath(folder))
    KC_LOG("", "Failed:NSFileManager::createDirectoryAtPath:[%s]", qUtf8Printable(folder));
  // The download lands beside the old copy, which goes to the Trash only once the new one is there.
  if (!window_.transfers().downloadCloudFile(item->path(), localPath, entry->modDate, entry->size)) return;
  openLocalFile(localPath, application);
}

void CloudFileWinOpener::openLocalFile(const QString& path, const QString& application) {
  if (application.isEmpty()) {
    // The default application's result comes through a callback, perhaps much later. It holds its
    // own share of the workspace and a copy of the path, so neither setWorkspace nor the end of
    // this opener can take them away.
    workspace_->openFile(path, [workspace = workspace_, path](bool opened) {
      if (opened) return;
      KC_LOG("", "Failed:NSWorkspace:openFile:");
      reportNotOpened(*workspace, path);
    });
    return;
  }
  if (workspace_->openFileWithApplication(path, application)) return;
  KC_LOG("", "Failed:NSWorkspace:openFile:withApplication:");
  reportNotOpened(*workspace_, path);
}

}  // namespace kc
