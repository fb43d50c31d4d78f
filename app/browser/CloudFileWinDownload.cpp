// Download: the selected cloud files and folder trees into a local folder, and the single file
// that opening a cloud file fetches. Before the progress window opens, the pre-check compares the
// selection with what the local folder holds (on the main thread: its listings block the window),
// refuses kind clashes and asks once before files are replaced; the counting and the transfer then
// run under a TransferSession.
//
// Local paths are joined from the picked folder as the disk spells it; a cloud name is joined into
// a local path only when it is one safe path component (Validator::isSafeLocalName), so that no
// listing can make the download write outside the folder the user picked: the pre-check refuses
// such a name among the selected items, the counting one in their trees, and the storage one that
// appears in a folder between the counting and the transfer.
//
// Items of one name in one request (search results) all arrive: each later one takes the first
// "name (n)" free on disk and in the request, so that no item replaces one fetched just before it.
// Items of one cloud path (a listing that holds one name twice in a folder) are another matter:
// the backend fetches by path, so a second such item would only get the first one's bytes. It is
// left out, among the selected items here and in their trees by the storage's tree download, and
// the user is told which items were, once the transfer has gone through.
#include <QFileInfo>
#include <QSet>
#include <memory>

#include "Alerts.h"
#include "AppLog.h"
#include "CloudFileWinController.h"
#include "CloudFileWinTransfers.h"
#include "ConfirmQuestion.h"
#include "FileManagerUtil.h"
#include "FormattedAlert.h"
#include "OnlineGuard.h"
#include "Storage.h"
#include "StorageError.h"
#include "StringUtil.h"
#include "TransferPickers.h"
#include "TransferSession.h"
#include "TreeMerge.h"
#include "Validator.h"

namespace kc {
namespace {

void unsafeNameFailure(const QString& name) {
  KC_LOG("", "Failed:unsafe name[%s]", qUtf8Printable(name));
  Alerts::show("errorDialogTitle", "downloadFileFailMessage", "ok");
}

void sameNameLeftOutAlert(const QStringList& cloudPaths) {
  showFormattedAlert("confirmDialogTitle", QStringLiteral("%@ (%@)"), "downloadSameNameLeftOutMessage",
                     {alertList(cloudPaths)}, "ok");
}

void clashAlert(const QString& cloudPath, const QString& localPath) {
  showFormattedAlert("confirmDialogTitle", QStringLiteral("%@ (%@,%@)"), "notDownloadConfirmMessage",
                     {cloudPath, localPath}, "ok");
}

// The merge walk of a cloud folder against the local folder of its name: false (told to the user)
// on a listing failure or a kind clash; `overwrite` set when a file would be replaced.
bool walkFolder(Storage& storage, const FileItem& item, const QString& local, bool& overwrite) {
  std::optional<Error> listingError;
  const QList<ListingEntry> localListing = Util::listOfDirectoryAtPath(local, listingError);
  if (listingError) {
    KC_LOG("M-00107", "Failed:FileManager::listOfDirectoryAtPath:error:[%s]",
           qUtf8Printable(listingError->description));
    Alerts::show("errorDialogTitle", "downloadFileFailMessage", "ok");
    return false;
  }
  // The listing spells its paths in normal form C.
  QList<TreeEntry> localTree = localTreeEntries(localListing, Util::normalizationFormC(local));
  sortTreeEntries(localTree);

  const QList<CloudEntry> cloudListing = storage.getListAll(item.path());
  if (const std::optional<Error> error = storage.error()) {
    KC_LOG("M-00107", "Failed:Storage::getListAll:[%s]", qUtf8Printable(error->description));
    Alerts::show("errorDialogTitle", "downloadFileFailMessage", "ok");
    return false;
  }
  QList<TreeEntry> cloudTree = cloudTreeEntries(cloudListing, item.path());
  sortTreeEntries(cloudTree);

  const TreeMergeResult merged = mergeWalk(localTree, cloudTree);
  if (merged.clashed()) {
    clashAlert(merged.clashCloud->path, merged.clashLocal->path);
    return false;
  }
  overwrite = overwrite || merged.overwrite;
  return true;
}

// The local name for `name` that neither the folder nor the names taken already hold: the name
// itself when free in the request (what the folder holds then is merged or replaced as asked),
// else the first free "stem (n).ext" from n = 2.
QString localNameKeepingBoth(const QString& folder, const QString& name, bool isDirectory,
                             const QSet<QString>& taken) {
  if (!taken.contains(name)) return name;
  const qsizetype dot = isDirectory ? -1 : name.lastIndexOf(u'.');
  const bool hasExtension = dot > 0;
  const QString stem = hasExtension ? name.left(dot) : name;
  const QString extension = hasExtension ? name.mid(dot) : QString();
  for (int number = 2;; ++number) {
    const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(number).arg(extension);
    if (!taken.contains(candidate) && !QFileInfo::exists(Util::childPath(folder, candidate)))
      return candidate;
  }
}

// What the workers read of one selected item, copied on the main thread.
struct DownloadItem {
  QString cloudPath;
  QString localPath;
  QDateTime modDate;
  quint64 size = 0;
  bool isDirectory = false;
};

// Adds the item's files to the totals, leaving out (into `leftOut`) each entry whose path an entry
// before it in the tree has, as the tree's download does; false when the counting is to end: a
// listing failed (left in the storage's error) or a name below the folder is not safe
// (`unsafeName` set).
bool countItem(TransferSession& session, const DownloadItem& item, std::optional<QString>& unsafeName,
               QStringList& leftOut) {
  if (!item.isDirectory) {
    session.totalBytes += item.size;
    session.totalFiles += 1;
    return true;
  }
  const QList<CloudEntry> tree = session.storage().getListAll(item.cloudPath);
  if (const std::optional<Error> error = session.storage().error()) {
    KC_LOG("", "Failed:Storage::getListAll:[%s]", qUtf8Printable(error->description));
    return false;
  }
  QSet<QString> paths;
  QSet<QString> foldersLeftOut;
  for (const CloudEntry& entry : tree) {
    if (!Validator::isSafeLocalName(entry.name)) {
      unsafeName = entry.path;
      return false;
    }
    if (paths.contains(entry.path)) {
      // What a folder left out holds is named by the folder.
      if (!foldersLeftOut.contains(QFileInfo(entry.path).path())) leftOut.append(entry.path);
      if (entry.isDirectory) foldersLeftOut.insert(entry.path);
      continue;
    }
    paths.insert(entry.path);
    if (entry.isDirectory) continue;
    session.totalBytes += entry.size;
    session.totalFiles += 1;
  }
  return true;
}

}  // namespace

void CloudFileWinTransfers::downloadButtonAction() {
  whenOnline(*state_, window_.weak_from_this(), [this] {
    const std::optional<QString> folder = transferPickers_->chooseDownloadFolder();
    if (!folder) return;
    if (folder->isEmpty()) {
      Alerts::show("errorDialogTitle", "directoryNotExistMessage", "ok");
      return;
    }
    download(DownloadRequest{*folder, window_.selectedFileItems()});
  });
}

bool CloudFileWinTransfers::download(const DownloadRequest& request) {
  const DownloadEnd end = downloadSub(request);
  if (end == DownloadEnd::BeforeTransfer) finishUpdateMenuItem();
  return end == DownloadEnd::Complete;
}

CloudFileWinTransfers::DownloadEnd CloudFileWinTransfers::downloadSub(const DownloadRequest& request) {
  const std::shared_ptr<CloudFileWinController> keepAlive = window_.weak_from_this().lock();
  const std::shared_ptr<Storage> storage = Storage::storage();
  if (!storage) return DownloadEnd::BeforeTransfer;

  // The pre-check.
  auto items = std::make_shared<QList<DownloadItem>>();
  bool overwrite = false;
  QSet<QString> takenNames;
  QSet<QString> cloudPaths;
  QStringList leftOut;
  for (const FileItem::Ptr& item : request.fileItems) {
    if (!Validator::isSafeLocalName(item->name())) {
      unsafeNameFailure(item->path());
      return DownloadEnd::BeforeTransfer;
    }
    if (cloudPaths.contains(item->path())) {
      KC_LOG("", "Failed:same path as another item[%s]", qUtf8Printable(item->path()));
      leftOut.append(item->path());
      continue;
    }
    cloudPaths.insert(item->path());
    const QString name =
        localNameKeepingBoth(request.destPath, item->name(), item->isDirectory(), takenNames);
    takenNames.insert(name);
    const QString local = Util::childPath(request.destPath, name);
    items->append(DownloadItem{item->path(), local, item->modDate(), item->size(), item->isDirectory()});
    const QFileInfo existing(local);
    if (!existing.exists()) continue;
    if (item->isDirectory() != existing.isDir()) {
      clashAlert(item->path(), local);
      return DownloadEnd::BeforeTransfer;
    }
    if (!item->isDirectory())
      overwrite = true;
    else if (!walkFolder(*storage, *item, local, overwrite))
      return DownloadEnd::BeforeTransfer;
  }
  if (overwrite && !confirmedByUser("downloadConfirmMessage")) return DownloadEnd::BeforeTransfer;

  // Counting.
  const std::shared_ptr<TransferSession> session = TransferSession::open("downloadDialogTitle", storage);
  if (!session) return DownloadEnd::BeforeTransfer;
  startUpdateMenuItem();
  auto unsafeName = std::make_shared<std::optional<QString>>();
  auto leftOutBelow = std::make_shared<QStringList>();
  session->runCounting(
      [session, items, unsafeName, leftOutBelow] {
        for (const DownloadItem& item : *items)
          if (!countItem(*session, item, *unsafeName, *leftOutBelow)) return;
      },
      // The listing stops at its next entry.
      [storage] {
        storage->cancel();
        storage->cancelForGetListAll();
      });
  // A listing started after the Cancel does not see it and may end well: the run's flag decides.
  if (session->cancelRequested()) {
    session->close();
    return DownloadEnd::BeforeTransfer;
  }
  if (const std::optional<Error> error = storage->error()) {
    if (error->code != StorageCode::kCancelled)
      Alerts::show("errorDialogTitle", "downloadFileFailMessage", "ok");
    session->close();
    return DownloadEnd::BeforeTransfer;
  }
  if (*unsafeName) {
    unsafeNameFailure(**unsafeName);
    session->close();
    return DownloadEnd::BeforeTransfer;
  }
  leftOut += *leftOutBelow;

  // The transfer.
  session->runTransfer([session, items, callback = session->callback()] {
    Storage& transfer = session->storage();
    for (const DownloadItem& item : *items) {
      transfer.downloadFromCloudPath(item.cloudPath, item.localPath, item.modDate, item.size,
                                     item.isDirectory, callback);
      if (const std::optional<Error> error = transfer.error()) {
        KC_LOG("", "Failed:Storage::downloadFromCloudPath:toLocalPath:fileSize:isDirectory:callback:[%s]",
               qUtf8Printable(error->description));
        return;
      }
    }
  });
  const std::optional<Error> error = storage->error();
  if (error && error->code != StorageCode::kCancelled)
    Alerts::show("errorDialogTitle", "downloadFileFailMessage", "ok");
  session->close();
  if (!error && !leftOut.isEmpty()) sameNameLeftOutAlert(leftOut);
  finishUpdateMenuItem();
  return error ? DownloadEnd::TransferFailed : DownloadEnd::Complete;
}

bool CloudFileWinTransfers::downloadFileFromCloudFileItem(const FileItem::Ptr& item,
                                                          const QString& localPath) {
  return downloadCloudFile(item->path(), localPath, item->modDate(), item->size());
}

bool CloudFileWinTransfers::downloadCloudFile(const QString& cloudPath, const QString& localPath,
                                              const QDateTime& modDate, quint64 size) {
  const std::shared_ptr<CloudFileWinController> keepAlive = window_.weak_from_this().lock();
  const std::shared_ptr<Storage> storage = Storage::storage();
  if (!storage) return false;
  const std::shared_ptr<TransferSession> session = TransferSession::open("downloadDialogTitle", storage);
  if (!session) return false;
  const DownloadItem file{cloudPath, localPath, modDate, size, false};
  session->runSingleTransfer(file.size, [session, file, callback = session->callback()] {
    Storage& transfer = session->storage();
    transfer.downloadFromCloudPath(file.cloudPath, file.localPath, file.modDate, file.size, false, callback);
    if (const std::optional<Error> error = transfer.error())
      KC_LOG("", "Failed:Storage::downloadFromCloudPath::toLocalPath:fileSize:isDirectory:callback:[%s]",
             qUtf8Printable(error->description));
  });
  const std::optional<Error> error = storage->error();
  if (error && error->code != StorageCode::kCancelled)
    Alerts::show("errorDialogTitle", "downloadFileFailMessage", "ok");
  session->close();
  return !error;
}

}  // namespace kc
