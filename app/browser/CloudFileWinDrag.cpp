// Drags out of the list view and the icon view: which drags start, the data they carry and the
// promise of the dragged items' files for a drop outside the application, kept by the window's
// download into a staging folder of its own.
#include <QMimeData>
#include <QUrl>
#include <algorithm>

#include "Alerts.h"
#include "CloudFileWinController.h"
#include "FileListModel.h"
#include "PromisedFilesMimeData.h"
#include "StringUtil.h"

namespace kc {

std::unique_ptr<QMimeData> CloudFileWinController::tableViewWriteRows(const QList<int>& rows) {
  if (!onlineGuard()) return nullptr;
  if (parentFileItem_ && (parentFileItem_->isTrash() || parentFileItem_->isTrashSearch())) return nullptr;
  return dragData(rows);
}

std::unique_ptr<QMimeData> CloudFileWinController::imageBrowserWriteItems(const QList<int>& indexes) {
  if (!onlineGuard()) return nullptr;
  return dragData(indexes);
}

std::unique_ptr<QMimeData> CloudFileWinController::dragData(QList<int> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  QList<FileItem::Ptr> items;
  QStringList paths;
  for (const int row : rows) {
    if (FileItem::Ptr item = fileListModel_->fileItem(row)) {
      paths.append(item->path());
      items.append(std::move(item));
    }
  }
  if (items.isEmpty()) return nullptr;
  return std::make_unique<PromisedFilesMimeData>(
      paths, [window = weak_from_this(), items, staging = dragStagingFolders_]() -> QList<QUrl> {
        const std::shared_ptr<CloudFileWinController> controller = window.lock();
        return controller ? controller->keepFilesPromise(items, *staging) : QList<QUrl>();
      });
}

QList<QUrl> CloudFileWinController::keepFilesPromise(const QList<FileItem::Ptr>& items,
                                                     DragStagingFolders& staging) {
  const QString folder = staging.make();
  if (folder.isEmpty()) {
    Alerts::show("errorDialogTitle", "downloadFileFailMessage", "ok");
    return {};
  }
  if (!download(DownloadRequest{folder, items})) {
    staging.remove(folder);
    return {};
  }
  QList<QUrl> urls;
  for (const FileItem::Ptr& item : items)
    urls.append(QUrl::fromLocalFile(Util::childPath(folder, item->name())));
  return urls;
}

}  // namespace kc
