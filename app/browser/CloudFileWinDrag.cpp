// Drags out of the list view and the icon view: which drags start, the data they carry and the
// promise of their files for a drop outside the application, kept by a download into staging.
#include <QDir>
#include <QHash>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

#include "Alerts.h"
#include "AppLog.h"
#include "CloudFileWinController.h"
#include "CloudFileWinTransfers.h"
#include "DragStagingFolders.h"
#include "FileListModel.h"
#include "PromisedFilesMimeData.h"
#include "StringUtil.h"

namespace kc {

namespace {

QString roundFolder(const QString& staging, int round) {
  return Util::childPath(staging, QString::number(round + 1));
}

}  // namespace

std::unique_ptr<QMimeData> CloudFileWinTransfers::tableViewWriteRows(const QList<int>& rows) {
  return dragData(rows);
}

std::unique_ptr<QMimeData> CloudFileWinTransfers::imageBrowserWriteItems(const QList<int>& indexes) {
  return dragData(indexes);
}

std::unique_ptr<QMimeData> CloudFileWinTransfers::dragData(QList<int> rows) {
  if (!onlineGuard()) return nullptr;
  // A trash entry's path is where it was deleted from, which a live item may hold again: its
  // promise would hand over that item's bytes.
  const FileItem::Ptr& shown = window_.parentFileItem();
  if (shown && (shown->isTrash() || shown->isTrashSearch())) return nullptr;
  // The top's rows are the cloud's roots: a drag would let a drop move one, which the sidebar, that
  // starts no drag, never does.
  if (shown && shown->isTop()) return nullptr;
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  QList<FileItem::Ptr> items;
  QStringList paths;
  for (const int row : rows) {
    if (FileItem::Ptr item = window_.fileListModel().fileItem(row)) {
      paths.append(item->path());
      items.append(std::move(item));
    }
  }
  if (items.isEmpty()) return nullptr;
  return std::make_unique<PromisedFilesMimeData>(
      paths, [window = window_.weak_from_this(), items]() -> QList<QUrl> {
        const std::shared_ptr<CloudFileWinController> controller = window.lock();
        return controller ? controller->transfers().keepFilesPromise(items) : QList<QUrl>();
      });
}

QList<QUrl> CloudFileWinTransfers::keepFilesPromise(const QList<FileItem::Ptr>& items) {
  DragStagingFolders& staging = DragStagingFolders::shared();
  const QString folder = staging.make();
  if (folder.isEmpty()) {
    Alerts::show("errorDialogTitle", "downloadFileFailMessage", "ok");
    return {};
  }
  // The n-th item of a name goes to the subfolder "n", so that no two items share a local path.
  QList<QList<FileItem::Ptr>> rounds;
  QHash<QString, int> itemsOfName;
  QList<QUrl> urls;
  for (const FileItem::Ptr& item : items) {
    const int round = itemsOfName[item->name()]++;
    if (round == rounds.size()) rounds.append(QList<FileItem::Ptr>());
    rounds[round].append(item);
    urls.append(QUrl::fromLocalFile(Util::childPath(roundFolder(folder, round), item->name())));
  }
  for (int round = 0; round < rounds.size(); ++round) {
    const QString destination = roundFolder(folder, round);
    if (!QDir().mkdir(destination)) {
      KC_LOG("", "Failed:NSFileManager::createDirectoryAtPath:[%s]", qUtf8Printable(destination));
      Alerts::show("errorDialogTitle", "downloadFileFailMessage", "ok");
      staging.remove(folder);
      return {};
    }
    if (!download(DownloadRequest{destination, rounds[round]})) {
      staging.remove(folder);
      return {};
    }
  }
  return urls;
}

}  // namespace kc
